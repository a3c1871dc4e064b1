# `cpack --config build/<preset>/CPackConfig.cmake` makes a Debian package of
# everything that `cmake --install` installs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME site-assessment)
set(CPACK_PACKAGE_VENDOR Orvantis)
set(CPACK_PACKAGE_CONTACT "Site Assessment Tool maintainers <maintainers@site-assessment.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Checks whether a site's network can carry the Orvantis cloud camera service")
# Lines of at most 80 columns, as Debian's control file wants them.
set(CPACK_PACKAGE_DESCRIPTION
    "Probes the region's tunnel gateway over UDP and TCP, times a DNS lookup of
the service's API host and runs a public speed test, then estimates how many
cameras the measured upload can carry. A desktop window (site-assessment) and
a command-line front end (site-assessment-cli).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: Qt's platform plugins
# (X11, Wayland) and the CA store the speed test's HTTPS checks against.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, ca-certificates")
include(CPack)
