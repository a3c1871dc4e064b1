// The findings below the verdict, as a person and a screen reader meet them
// after a run: the words of the CLI and the report, one focusable item per
// finding, a calm line without any, and nothing left over from the run before.
#include "findings_panel.hpp"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QThreadPool>
#include <QtTest>
#include <atomic>
#include <memory>

#include "main_window.hpp"
#include "metric_card.hpp"
#include "reading_results_dialog.hpp"
#include "sample_reports.hpp"
#include "site_assessment_report/findings.hpp"
#include "window_parts.hpp"

using site_assessment::AssessmentProgress;
using site_assessment::AssessmentReport;

// The data table below carries each cell by its Qt meta type, and this line declares the report as
// one, so that addColumn and QFETCH can take it. The macro specialises a Qt template, so it has to
// stay at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(AssessmentReport)

namespace {

// Asks the accessibility interface rather than the widget's own properties, so the answer is what
// a screen reader gets, including any text Qt falls back to when no accessible name was set. The
// widget must not be null, as the interface is used unchecked.
QString spoken(QWidget* widget, QAccessible::Text text) {
    return QAccessible::queryAccessibleInterface(widget)->text(text);
}

}  // namespace

// Each window here is given a lambda in place of the real run. It returns a prepared report, so a
// test picks the findings by picking the report, clicks the run button and waits for it to be
// enabled again.
class FindingsPanelTest : public QObject {
    Q_OBJECT

  private slots:
    // One style on every platform: item heights, scroll ranges and positions are compared below,
    // and a native style would bring its own metrics.
    void initTestCase() { QApplication::setStyle("Fusion"); }
    // QtTest calls this after each test function and after each data row, so work still in the
    // global pool ends before the next window is built.
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }

    // QtTest pairs this with the test of the same name without "_data" and runs that test once per
    // row. An empty "shown" list means the row does not compare the visible text; "names" and
    // "steps" need one entry per item.
    void findings_are_listed_in_the_reports_words_data() {
        QTest::addColumn<AssessmentReport>("report");
        QTest::addColumn<QStringList>("shown");  // each item's text
        QTest::addColumn<QStringList>("names");  // each item's accessible name
        QTest::addColumn<QStringList>("steps");  // each item's accessible description
        QTest::addColumn<bool>("focus_on_verdict");
        QTest::addColumn<QString>("headline");  // what the run could not assess, above the rows

        const QString udp_text =
            "No answer on UDP 1194 or 1294 from tunnel-east.orvantis.cloud (2001:db8::7, "
            "198.51.100.7). Outbound UDP to these ports is probably blocked.";
        const QString udp_step =
            "Next step: Ask the site's IT to allow outbound UDP 1194 and 1294 to these addresses.";
        // The same finding in two forms. On screen it is one text, severity and check joined by a
        // dot and the step on a second line. Spoken, the name is "ERROR, Tunnel UDP: ..." with a
        // comma, and the step moves to the description.
        QTest::newRow("site that drops UDP")
            << sample_reports::udp_filtered()
            << QStringList{QString::fromUtf8("ERROR \u00b7 Tunnel UDP: ") + udp_text + "\n" +
                           udp_step}
            << QStringList{"ERROR, Tunnel UDP: " + udp_text} << QStringList{udp_step} << false
            << QString();

        // Taking the speed results away and setting an error adds a second finding to the UDP one.
        // Its words are taken from findings() itself, so this row checks order and faithful
        // copying by the panel, not the wording.
        AssessmentReport no_speed = sample_reports::udp_filtered();
        no_speed.speed_results.reset();
        no_speed.speed_error = "speedtest.net: could not resolve www.speedtest.net";
        const auto all = site_assessment::findings(no_speed, site_assessment::FrontEnd::window);
        // all[1] is read just below; a failed QCOMPARE returns from the function before that index
        // is reached.
        QCOMPARE(all.size(), std::size_t(2));
        QTest::newRow("two findings, in the report's order")
            << no_speed << QStringList()
            << QStringList{"ERROR, Tunnel UDP: " + udp_text,
                           "WARNING, Speedtest: " + QString::fromStdString(all[1].text)}
            << QStringList{udp_step, "Next step: " + QString::fromStdString(all[1].next_step)}
            << false << QString();

        const auto behind_portal = site_assessment::findings(sample_reports::behind_login_page(),
                                                             site_assessment::FrontEnd::window);
        QCOMPARE(behind_portal.front().check, site_assessment::Check::network);
        QStringList portal_names;
        QStringList portal_steps;
        // Builds the expected names in the order findings() gives, which the panel must keep. Any
        // severity other than error is expected to be spoken as WARNING.
        for (const auto& finding : behind_portal) {
            portal_names << QString::fromStdString(
                std::string(finding.severity == site_assessment::Severity::error ? "ERROR"
                                                                                 : "WARNING") +
                ", " + std::string(site_assessment::check_title(finding.check)) + ": " +
                finding.text);
        }
        // The login page's finding holds the one next step; those it explains point to it.
        portal_steps << "Next step: " + QString::fromStdString(behind_portal.front().next_step);
        // Fills up with empty strings so that steps[i] exists for every name. With three findings
        // the list would be the step, "", "", which also demands that the later items have no
        // description at all.
        while (portal_steps.size() < portal_names.size()) {
            portal_steps << QString();
        }
        // The names above are derived from findings(), so they would follow a change of wording;
        // this pins the start of the first one by hand.
        QVERIFY(portal_names.front().startsWith("ERROR, Network: This network shows a login page"));
        // The only row with a headline. The headline decides where focus goes, so the false before
        // it has no effect here.
        QTest::newRow("a login page: its finding first, the others pointing to it")
            << sample_reports::behind_login_page() << QStringList() << portal_names << portal_steps
            << false
            << QString(
                   "Not assessed: this network shows a login page, which the checks reached "
                   "instead of the service");

        const QString cut_text =
            "UDP 1194 and 1294 to tunnel-east.orvantis.cloud (198.51.100.7): the gateway "
            "answered the first handshake packet, but the handshake was stopped after it. A "
            "firewall that recognises VPN traffic does this; the cameras' tunnel cannot come up.";
        const QString cut_step =
            "Next step: Ask the site's IT to allow the tunnel by application (OpenVPN) to this "
            "address, or to exempt this address from application control.";
        // The same check as the first row but with another cause. Text and step are written out in
        // full, so a change of wording in either finding shows up as a failure.
        QTest::newRow("a filter that cuts the tunnel after its first exchange")
            << sample_reports::udp_handshake_cut()
            << QStringList{QString::fromUtf8("ERROR \u00b7 Tunnel UDP: ") + cut_text + "\n" +
                           cut_step}
            << QStringList{"ERROR, Tunnel UDP: " + cut_text} << QStringList{cut_step} << false
            << QString();

        // With no finding there is still one item, the calm line, and it has no step, hence one
        // empty description. Focus is expected on the verdict, as there is nothing to lead the
        // user to.
        QTest::newRow("nothing to act on")
            << sample_reports::all_pass() << QStringList{"Nothing to act on: every check passed."}
            << QStringList{"Nothing to act on: every check passed."} << QStringList{QString()}
            << true << QString();
    }

    void findings_are_listed_in_the_reports_words() {
        QFETCH(AssessmentReport, report);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, names);
        QFETCH(QStringList, steps);
        QFETCH(bool, focus_on_verdict);
        QFETCH(QString, headline);

        MainWindow window(
            [report](const std::string&, const AssessmentProgress&) { return report; });
        window.show();
        window.activateWindow();
        // QApplication::focusWidget() is null unless one of the application's windows is active,
        // and the Tab steps below send their keys to that widget.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(parts_of(window).findings_panel->isHidden());
        parts_of(window).run_button->click();
        // The button is the sign that the run is over: the test relies on it being disabled from
        // the click until the results are shown. The macro runs the event loop while it waits, for
        // up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(parts_of(window).run_button->isEnabled(), 10000);

        QVERIFY(parts_of(window).findings_panel->isVisible());
        const QList<QLabel*>& items = parts_of(window).findings_panel->items();
        // Must come before the loop, which uses the same index for the items and the expected
        // lists.
        QCOMPARE(items.size(), names.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            QLabel* item = items[i];
            if (!shown.isEmpty()) {
                QCOMPARE(item->text(), shown[i]);
            }
            QCOMPARE(spoken(item, QAccessible::Name), names[i]);
            QCOMPARE(spoken(item, QAccessible::Description), steps[i]);
            // Plain text that wraps, can be selected and copied, and takes Tab.
            QCOMPARE(item->textFormat(), Qt::PlainText);
            QVERIFY(item->wordWrap());
            QVERIFY(item->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
            QVERIFY(item->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
            // A bit test rather than an equality: StrongFocus contains TabFocus and passes, while
            // ClickFocus alone does not.
            QVERIFY(item->focusPolicy() & Qt::TabFocus);
            // Says only that nothing between the item and the window is hidden. An item scrolled
            // out of view passes too; five_findings_show_without_scrolling has the stricter check.
            QVERIFY(item->isVisibleTo(&window));
        }
        // What the run could not assess stands above the rows, and is announced first.
        QLabel* cause = window.findChild<ConnectivityPanel*>()->cause();
        QCOMPARE(cause->isVisible(), !headline.isEmpty());
        // Compared for rows without a headline as well, where the hidden label must hold an empty
        // text.
        QCOMPARE(cause->text(), headline);
        if (!headline.isEmpty()) {
            QCOMPARE(spoken(cause, QAccessible::Name), headline);
            // y() counts from a widget's own parent, so both positions are mapped to the window
            // before they are compared.
            QVERIFY(cause->mapTo(&window, QPoint(0, 0)).y() <
                    parts_of(window).udp_row->mapTo(&window, QPoint(0, 0)).y());
        }
        // The end of the run is announced by focus on its result.
        QWidget* expected = !headline.isEmpty() ? static_cast<QWidget*>(cause)
                            : focus_on_verdict
                                ? static_cast<QWidget*>(parts_of(window).connectivity_summary)
                                : items.front();
        QCOMPARE(window.focusWidget(), expected);

        // The findings lie below the verdict, and Tab reaches them after it, one
        // by one, then goes on to the speed test's cards.
        QVERIFY(parts_of(window).findings_panel->mapTo(&window, QPoint(0, 0)).y() >
                parts_of(window).connectivity_summary->mapTo(&window, QPoint(0, 0)).y());
        // Gives the Tab walk a known start, whatever the run left focused. Each key then goes to
        // the widget that has focus at that moment, so one wrong stop fails at once.
        parts_of(window).connectivity_summary->setFocus();
        for (QLabel* item : items) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), item);
        }
        // One more Tab from the last finding must land on the first card, so no other widget may
        // take Tab between them.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), parts_of(window).metric_ping);
    }

    void long_findings_scroll_inside_the_panel() {
        AssessmentReport report = sample_reports::udp_filtered();
        // Gives each UDP result forty addresses, ending in 1 to 40, so that the finding's text
        // outgrows the room the panel can have.
        for (auto& udp : report.udp_results) {
            udp.addresses_tried.clear();
            for (int i = 1; i <= 40; ++i) {
                udp.addresses_tried.push_back("2001:db8:ffff:ffff:ffff:ffff:ffff:" +
                                              std::to_string(i));
            }
        }
        report.tcp_ok = false;
        report.tcp_results = {sample_reports::probe("TCP", 443, "failed", 3000.0),
                              sample_reports::probe("TCP", 444, "unexpected-response", 20.0)};
        MainWindow window(
            [report](const std::string&, const AssessmentProgress&) { return report; });
        window.show();
        // Size and position are noted before the run and compared after it: the long text may
        // neither enlarge the window nor push the verdict from its place.
        const QSize size = window.size();
        const int summary_y = parts_of(window).connectivity_summary->y();
        parts_of(window).run_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(parts_of(window).run_button->isEnabled(), 10000);
        // The layout takes a few turns of the event loop to give the findings their room.
        const auto* scroll = parts_of(window).findings_panel->findChild<QAbstractScrollArea*>();
        // A maximum above zero means the content is taller than the viewport, so there is
        // something to scroll.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QCOMPARE(window.size(), size);
        QCOMPARE(parts_of(window).connectivity_summary->y(), summary_y);
    }

    // An installer's first run offline: the cause and four checks pointing to
    // it, all in sight at the size the window opens with, and nothing of the
    // panels above them hidden.
    void five_findings_show_without_scrolling() {
        AssessmentReport offline = sample_reports::udp_filtered();
        offline.udp_ok = false;
        offline.tcp_ok = false;
        // The list holds pointers so that the loop changes the report's own results; a list of the
        // vectors themselves would hold copies, and the edits would be lost.
        for (auto* results : {&offline.udp_results, &offline.tcp_results}) {
            for (site_assessment::TestResult& result : *results) {
                result.status = "failed";
                result.details = "resolver";
                result.ok = false;
                result.addresses_tried.clear();
            }
        }
        offline.dns_result.status = "failed";
        offline.dns_result.details = "resolver";
        offline.dns_result.ok = false;
        offline.speed_results.reset();
        offline.speed_error = "speedtest.net: could not resolve www.speedtest.net";
        offline.speed_network_failures = {
            {"speedtest.net", "could not resolve www.speedtest.net", "lookup"},
            {"Cloudflare", "could not resolve speed.cloudflare.com", "lookup"}};
        offline.host_network = site_assessment::HostNetwork{{}, {}, {}};
        // Checks the input before any window is built: if the count is wrong here, the cause lies
        // in the report or in findings(), not in the panel's layout.
        QCOMPARE(site_assessment::findings(offline, site_assessment::FrontEnd::window).size(),
                 std::size_t(5));

        MainWindow window(
            [offline](const std::string&, const AssessmentProgress&) { return offline; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        parts_of(window).run_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(parts_of(window).run_button->isEnabled(), 10000);
        // The layout takes a few turns of the event loop to give the findings the
        // height they ask for at their width.
        FindingsPanel* panel = parts_of(window).findings_panel;
        // Full height first, then an empty scroll range: both are retried, since the layout may
        // still be moving when the button is enabled again.
        QTRY_COMPARE(panel->height(), panel->sizeHint().height());
        const auto* scroll = panel->findChild<QAbstractScrollArea*>();
        QTRY_COMPARE(scroll->verticalScrollBar()->maximum(), 0);

        // The size the window opens with, so the room for five findings was not won by growing the
        // window.
        QCOMPARE(window.size(), QSize(1160, 820));
        const QList<QLabel*>& items = panel->items();
        QCOMPARE(items.size(), 5);
        // isVisible() is true even for an item scrolled away, so the unobscured region is compared
        // with the whole rectangle. A label 40 pixels high with its lowest 10 cut off has a region
        // 30 high and fails.
        const auto in_sight = [](QWidget* widget) {
            return widget->isVisible() && widget->visibleRegion() == QRegion(widget->rect());
        };
        for (QLabel* item : items) {
            QVERIFY2(in_sight(item), qPrintable(item->text()));
        }
        // The casts give the braced list a single element type, as these parts are of different
        // widget classes.
        for (QWidget* part : {static_cast<QWidget*>(parts_of(window).udp_row),
                              static_cast<QWidget*>(parts_of(window).dns_row),
                              static_cast<QWidget*>(parts_of(window).connectivity_summary),
                              static_cast<QWidget*>(parts_of(window).metric_server),
                              static_cast<QWidget*>(parts_of(window).capacity_summary)}) {
            QVERIFY2(in_sight(part), qPrintable(part->accessibleName()));
        }
        const auto panels = window.findChildren<QFrame*>("panelFrame");
        // Long findings on one side must not take width from the other panel.
        QCOMPARE(panels[0]->width(), panels[1]->width());
    }

    void a_new_run_clears_the_findings() {
        // Copies of the lambda must share one count, hence the shared pointer, and the atomic lets
        // the call come from another thread. fetch_add returns the value before adding: 0 on the
        // first run, which gives the UDP report, and 1 on the second, which gives the clean pass.
        const auto calls = std::make_shared<std::atomic<int>>(0);
        MainWindow window([calls](const std::string&, const AssessmentProgress&) {
            return calls->fetch_add(1) == 0 ? sample_reports::udp_filtered()
                                            : sample_reports::all_pass();
        });
        window.show();
        parts_of(window).run_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(parts_of(window).run_button->isEnabled(), 10000);
        QCOMPARE(parts_of(window).findings_panel->items().size(), 1);

        parts_of(window).run_button->click();
        // Cleared at the click, before the run has said anything.
        QVERIFY(parts_of(window).findings_panel->items().isEmpty());
        // Plain checks, not the retrying kind: no event is processed between the click and these
        // lines, so the clearing has to happen inside the click itself.
        QVERIFY(parts_of(window).findings_panel->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(parts_of(window).run_button->isEnabled(), 10000);
        QCOMPARE(parts_of(window).findings_panel->items().front()->text(), NOTHING_TO_ACT_ON);
    }

    // "What does this mean?" opens the page that explains the results, or
    // says plainly that it is missing.
    void the_explanation_link_opens_the_page() {
        // The panel is used without a window and never shown, so isVisible() would be false;
        // isVisibleTo() asks whether it would appear if the panel did.
        FindingsPanel panel;
        panel.show_findings(site_assessment::findings(sample_reports::udp_filtered(),
                                                      site_assessment::FrontEnd::window));
        QVERIFY(panel.explanation()->isVisibleTo(&panel));
        QCOMPARE(panel.explanation()->text(), QString("What does this mean?"));

        // One page that exists, an empty path and a path to no file; the last two must end in the
        // same plain message.
        const struct {
            QString path;
            QString shown;
        } pages[] = {
            {READING_RESULTS_SOURCE, "Reading the results"},
            {QString(), "is not installed"},
            {"/nonexistent/reading-results.md", "is not installed"},
        };
        for (const auto& page : pages) {
            // With no parent given, the unique_ptr is the owner and deletes the dialog after each
            // page. The dialog is not opened; its text is read straight from the browser, which is
            // found by object name.
            std::unique_ptr<QDialog> dialog(reading_results_dialog(page.path, nullptr));
            auto* browser = dialog->findChild<QTextBrowser*>("readingResultsPage");
            QVERIFY(browser);
            QVERIFY2(browser->toPlainText().contains(page.shown), qPrintable(page.path));
        }
    }
};

QTEST_MAIN(FindingsPanelTest)
#include "findings_panel_test.moc"
