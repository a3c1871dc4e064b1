#include <windows.h>

#include "local_host.hpp"
#include "site_assessment_core/windows_text.hpp"

namespace site_assessment::report {

std::string computer_name() {
    // The DNS host name, as gethostname gives on Linux.
    wchar_t name[256] = {};
    DWORD length = static_cast<DWORD>(std::size(name));
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &length)) {
        return "unknown";
    }
    return utf8_from_wide(std::wstring(name, length));
}

std::optional<LocalTime> local_time(std::time_t seconds) {
    std::tm local{};
    std::tm utc{};
    if (localtime_s(&local, &seconds) != 0 || gmtime_s(&utc, &seconds) != 0) {
        return std::nullopt;
    }
    // The same wall-clock fields read as UTC differ by the offset, summer time included.
    utc.tm_isdst = 0;
    std::tm local_as_utc = local;
    local_as_utc.tm_isdst = 0;
    const long offset = static_cast<long>(_mkgmtime(&local_as_utc) - _mkgmtime(&utc));
    return LocalTime{local, offset};
}

}  // namespace site_assessment::report
