// The window explains a site whose firewall drops UDP, from a real run of the
// engine in a network namespace of the test's own: the gateway's name resolves
// (a private /etc/hosts) to two loopback addresses; on the first nothing takes
// UDP (refused), on the second a peer takes it and never answers; TCP peers
// answer as the gateway does; the speed test finds no server.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "fake_peers.hpp"
#include "main_window.hpp"
#include "network_namespace.hpp"
#include "private_hosts.hpp"
#include "site_assessment_core/openvpn_probe.hpp"
#include "site_assessment_core/reachability.hpp"
#include "status_row.hpp"
#include "window_parts.hpp"

namespace {

using site_assessment::testing::TcpBehaviour;
using site_assessment::testing::TcpPeer;
using site_assessment::testing::UdpResponder;

// Listing one name on two lines gives it two addresses. The tests put their peers on whichever
// address the resolver returns second, so they do not rely on the order of these lines.
const char* const HOSTS =
    "127.0.0.9 tunnel-east.orvantis.cloud\n"
    "127.0.0.10 tunnel-east.orvantis.cloud\n"
    "127.0.0.12 api-east.orvantis.cloud\n";

// Written by main() before the tests start and read by init(); empty means that the private
// network is in place.
QString why_skipped;

// Builds 14 bytes, all zero but the first, and passes them through the engine's own TCP wrapping,
// so the peers on 443 and 444 send the form that the engine expects on a stream.
site_assessment::testing::Bytes server_reset() {
    site_assessment::testing::Bytes packet(14, 0);
    packet[0] = 0x40;
    return site_assessment::wrap_openvpn_tcp_packet(packet);
}

}  // namespace

class WindowFindingsTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs before each test; a skip here skips that test too, so without the needed rights the
    // tests are reported as skipped, not failed.
    void init() {
        if (!why_skipped.isEmpty()) {
            QSKIP(qPrintable(why_skipped));
        }
    }

    void udp_filtered_site_is_explained_with_the_addresses_tried() {
        const auto addresses = site_assessment::resolve_addresses("tunnel-east.orvantis.cloud");
        // A failed comparison returns from the test, so the indexing of addresses[0] and
        // addresses[1] below is reached only with two entries.
        QCOMPARE(addresses.size(), std::size_t(2));
        // An empty optional means no reply. The port is still bound, so the datagram is taken in
        // silence instead of being refused as on the first address.
        const auto silent = [](const site_assessment::testing::Bytes&) {
            return std::optional<site_assessment::testing::Bytes>();
        };
        // The peers are declared before the window, so they listen before the run starts and are
        // destroyed after the window.
        UdpResponder udp_1194(addresses[1], silent, 1194);
        UdpResponder udp_1294(addresses[1], silent, 1294);
        TcpPeer tcp_443(addresses[1], TcpBehaviour::answer, server_reset(), 443);
        TcpPeer tcp_444(addresses[1], TcpBehaviour::answer, server_reset(), 444);

        MainWindow window;  // the engine's own run
        window.show();
        parts_of(window).run_button->click();
        // The save button becomes enabled when a run has completed, so it serves as the end
        // signal. The long limit leaves room for the UDP probes to time out.
        QTRY_VERIFY_WITH_TIMEOUT(parts_of(window).save_report_button->isEnabled(), 60000);

        QCOMPARE(parts_of(window).udp_row->status->text(), QString("FAIL"));
        // Only the second address has TCP peers, so PASS shows that one answering address is
        // enough.
        QCOMPARE(parts_of(window).tcp_row->status->text(), QString("PASS"));
        const QString finding =
            QString(
                "No answer on UDP 1194 or 1294 from tunnel-east.orvantis.cloud (%1, %2). "
                "Outbound UDP to these ports is probably blocked.")
                .arg(QString::fromStdString(addresses[0]), QString::fromStdString(addresses[1]));
        const QString next_step =
            "Ask the site's IT to allow outbound UDP 1194 and 1294 to these addresses.";
        // The tooltip is HTML, so the expected texts are escaped before the search; the accessible
        // description below is compared as plain text.
        QVERIFY2(parts_of(window).udp_row->toolTip().contains(finding.toHtmlEscaped()),
                 qPrintable(parts_of(window).udp_row->toolTip()));
        QVERIFY(parts_of(window).udp_row->toolTip().contains(next_step.toHtmlEscaped()));
        QCOMPARE(parts_of(window).udp_row->accessibleDescription(),
                 finding + " Next step: " + next_step);
        // A passed check has no finding, so the TCP row keeps an empty tooltip and its default
        // description.
        QVERIFY(parts_of(window).tcp_row->toolTip().isEmpty());
        QCOMPARE(parts_of(window).tcp_row->accessibleDescription(),
                 QString("Result of the Tunnel TCP check"));
        QVERIFY(parts_of(window).capacity_summary->toolTip().contains(
            "The speed test could not measure"));

        // The report that leaves the window says the same.
        QTemporaryDir directory;
        const QString page = directory.filePath("site.html");
        // write_report returns an error text; an empty string means success.
        QCOMPARE(window.write_report(page), QString());
        std::ifstream in(page.toStdString());
        const std::string html((std::istreambuf_iterator<char>(in)), {});
        // The finding contains no character that HTML escaping would change, so the plain text can
        // be searched for in the page.
        QVERIFY(html.find(finding.toStdString()) != std::string::npos);
    }

    void esc_stops_the_engine_waiting_on_a_silent_port_within_a_second() {
        const auto addresses = site_assessment::resolve_addresses("tunnel-east.orvantis.cloud");
        const auto silent = [](const site_assessment::testing::Bytes&) {
            return std::optional<site_assessment::testing::Bytes>();
        };
        UdpResponder udp_1194(addresses[1], silent, 1194);
        UdpResponder udp_1294(addresses[1], silent, 1294);
        TcpPeer tcp_443(addresses[1], TcpBehaviour::answer, server_reset(), 443);
        TcpPeer tcp_444(addresses[1], TcpBehaviour::answer, server_reset(), 444);

        MainWindow window;  // the engine's own run
        window.show();
        window.activateWindow();
        // The Esc key is sent to the focus widget, so the window must be active before the run
        // starts.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        parts_of(window).run_button->click();
        QTest::qWait(500);  // the UDP probe is now waiting for an answer that never comes
        // RUNNING proves that Esc arrives while the UDP check is still open.
        QCOMPARE(parts_of(window).udp_row->status->text(), QString("RUNNING"));

        QElapsedTimer elapsed;
        elapsed.start();
        QTest::keyClick(window.focusWidget(), Qt::Key_Escape);
        // Checked without waiting: the window must show the stop while handling the key, even if
        // the engine's thread is still winding down.
        QCOMPARE(parts_of(window).status_label->text(), QString("ASSESSMENT STOPPED"));
        // The run occupies a thread of the global pool, so a count of 0 means that the engine has
        // really returned, not just that the window stopped listening.
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 1000);
        qInfo("the engine's run ended %lld ms after Esc",
              static_cast<long long>(elapsed.elapsed()));
        // The interrupted check has no result, so its row goes back to PENDING instead of FAIL.
        QCOMPARE(parts_of(window).udp_row->status->text(), QString("PENDING"));

        // The next run starts at once and goes to its end.
        parts_of(window).run_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(parts_of(window).save_report_button->isEnabled(), 60000);
        QCOMPARE(parts_of(window).status_label->text(), QString("ASSESSMENT COMPLETED"));
        QCOMPARE(parts_of(window).udp_row->status->text(), QString("FAIL"));
        QCOMPARE(parts_of(window).tcp_row->status->text(), QString("PASS"));
    }
};

// Written by hand instead of using QTEST_MAIN, because QApplication may start threads. On Linux a
// thread inherits its namespaces from the one that creates it, so the switch has to come first.
int main(int argc, char* argv[]) {
    // Namespaces before any thread starts.
    const std::string no_namespace = site_assessment::testing::enter_network_namespace(true);
    // A non-empty string is the reason why the namespace could not be entered. The private hosts
    // file is tried only after that step succeeds; either failure sets why_skipped, and the tests
    // still run through qExec to report it.
    if (!no_namespace.empty()) {
        why_skipped = QString::fromStdString("needs root: " + no_namespace);
    } else if (!site_assessment::testing::use_private_hosts(HOSTS)) {
        why_skipped = "needs root for a private /etc/hosts";
    }
    QApplication app(argc, argv);
    WindowFindingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_findings_test.moc"
