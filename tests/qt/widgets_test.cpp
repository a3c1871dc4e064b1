// StatusRow and MetricCard on their own.
#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QtTest>

#include "findings_explanation.hpp"
#include "metric_card.hpp"
#include "status_row.hpp"

namespace {

// Spells out the full inline style that StatusRow is expected to set. Tests compare it as an exact
// string, so a change to the padding, the radius, the order of properties or even a space in the
// row's style must be mirrored here.
QString pill_style(const char* background, const char* foreground) {
    return QStringLiteral("background: %1; color: %2; padding: 6px 12px; border-radius: 10px;")
        .arg(QLatin1String(background), QLatin1String(foreground));
}

// What a screen reader is given as the widget's name.
QString spoken_name(QWidget* widget) {
    // Asks the accessibility interface rather than accessibleName(), so the tests see the name
    // that assistive technology would get.
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

}  // namespace

// QtTest runs each private slot as a test, except that a slot ending in _data supplies the rows
// for its namesake. Every test builds its own widgets on the stack and never shows them, which is
// why visibility is checked with isHidden(): isVisible() would be false throughout.
class WidgetsTest : public QObject {
    Q_OBJECT

  private slots:
    void explanation_becomes_tooltip_and_description_until_taken_away() {
        StatusRow row("Tunnel UDP");
        QCOMPARE(row.accessibleDescription(), QString("Result of the Tunnel UDP check"));
        row.set_explanation("<p>No answer on UDP 1194.</p>", "No answer on UDP 1194.");
        // The state changes after the explanation is set, so the checks below also prove that
        // set_state leaves the tooltip and description alone.
        row.set_state("fail", "Failed port: 1194");
        QCOMPARE(row.toolTip(), QString("<p>No answer on UDP 1194.</p>"));
        QCOMPARE(row.accessibleDescription(), QString("No answer on UDP 1194."));
        QCOMPARE(spoken_name(&row), QString("Tunnel UDP: FAIL, Failed port: 1194"));
        // Two empty texts remove the explanation. The tooltip goes, but the description falls back
        // to the one built from the title instead of staying blank.
        row.set_explanation({}, {});
        QVERIFY(row.toolTip().isEmpty());
        QCOMPARE(row.accessibleDescription(), QString("Result of the Tunnel UDP check"));
    }

    void explanations_escape_texts_from_outside() {
        using site_assessment::Check;
        using site_assessment::Severity;
        // Two findings for the same check keep their order, each message followed by its next
        // step. Only the tooltip is HTML, so only there must "<b>" become "&lt;b&gt;" and "&"
        // become "&amp;".
        const FindingsExplanation both = explain_findings(
            {{Check::tcp_suite, Severity::error, "Reset <b>by</b> peer & co.", "Ask IT."},
             {Check::tcp_suite, Severity::error, "Timed out.", "Allow TCP 444."}});
        QCOMPARE(
            both.tooltip_html,
            QString("<p>Reset &lt;b&gt;by&lt;/b&gt; peer &amp; co.</p><p><b>Next step:</b> Ask "
                    "IT.</p><p>Timed out.</p><p><b>Next step:</b> Allow TCP 444.</p>"));
        QCOMPARE(both.plain_text, QString("Reset <b>by</b> peer & co. Next step: Ask IT. Timed "
                                          "out. Next step: Allow TCP 444."));
        // No findings yields two empty texts, the same pair that makes set_explanation remove an
        // explanation.
        const FindingsExplanation none = explain_findings({});
        QVERIFY(none.tooltip_html.isEmpty() && none.plain_text.isEmpty());
    }
    void new_row_shows_title_dashes_and_uncoloured_pending() {
        StatusRow row("Tunnel UDP");
        QCOMPARE(row.objectName(), QString("statusRow"));
        QCOMPARE(row.label->text(), QString("Tunnel UDP"));
        QCOMPARE(row.label->objectName(), QString("statusRowTitle"));
        QVERIFY(row.label->font().bold());
        QCOMPARE(row.detail->text(), QString("--"));
        QCOMPARE(row.detail->objectName(), QString("statusRowDetail"));
        QVERIFY(!row.detail->wordWrap());
        QCOMPARE(row.status->text(), QString("PENDING"));
        QCOMPARE(row.status->objectName(), QString("statusPill"));
        QCOMPARE(row.status->alignment(), Qt::AlignCenter);
        QCOMPARE(row.status->minimumWidth(), 90);
        // A new row says PENDING without any colours; the pending colours arrive only when
        // set_state is called with "pending".
        QVERIFY(row.status->styleSheet().isEmpty());
        // Children were taken over by the row's layout.
        QCOMPARE(row.label->parentWidget(), &row);
        QCOMPARE(row.status->parentWidget(), &row);
    }

    void set_state_follows_the_state_table_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("pill_text");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("foreground");
        // Builds one table row. The expected style and the two expected colours come from the same
        // pair of hex strings, so they cannot drift apart.
        const auto row = [](const char* name, const char* state, const char* text, const char* bg,
                            const char* fg) {
            QTest::newRow(name) << QString(state) << QString(text) << pill_style(bg, fg)
                                << QColor(bg) << QColor(fg);
        };
        row("pass", "pass", "PASS", "#E7F5D9", "#346100");
        row("fail", "fail", "FAIL", "#FDE8E7", "#A72424");
        row("running", "running", "RUNNING", "#FFF1D6", "#9C6500");
        row("pending", "pending", "PENDING", "#EEF3F8", "#506070");
        // The colour lookup uses the word as given, while the pill shows it in upper case: "PASS"
        // reads like a pass but gets the pending colours, as any unknown word does.
        row("keys are case-sensitive", "PASS", "PASS", "#EEF3F8", "#506070");
        row("unknown word upper-cased", "skipped", "SKIPPED", "#EEF3F8", "#506070");
        // Upper-casing can lengthen a word: the single letter ß becomes SS, so six letters turn
        // into seven.
        row("unicode upper case", "straße", "STRASSE", "#EEF3F8", "#506070");
        row("empty word", "", "", "#EEF3F8", "#506070");
    }

    void set_state_follows_the_state_table() {
        QFETCH(QString, state);
        QFETCH(QString, pill_text);
        QFETCH(QString, style);
        QFETCH(QColor, background);
        QFETCH(QColor, foreground);

        StatusRow row("DNS");
        row.set_state(state, "23.4 ms");
        QCOMPARE(row.status->text(), pill_text);
        QCOMPARE(row.status->styleSheet(), style);
        QCOMPARE(row.detail->text(), QString("23.4 ms"));

        // The inline style is in effect: the pill paints and writes in its colours.
        row.resize(400, 60);
        const QImage pill = row.status->grab().toImage();
        // Samples the middle of the pill three pixels down, inside the 6px top padding and away
        // from the rounded corners, so neither text nor a corner can colour the pixel.
        QCOMPARE(QColor(pill.pixel(pill.width() / 2, 3)), background);
        QCOMPARE(row.status->palette().color(row.status->foregroundRole()), foreground);
    }

    void set_state_replaces_the_previous_style_whole() {
        StatusRow row("Tunnel TCP");
        row.set_state("running", "Checking...");
        row.set_state("fail", "Failed ports: 443, 444");
        QCOMPARE(row.status->styleSheet(), pill_style("#FDE8E7", "#A72424"));
        QCOMPARE(row.detail->text(), QString("Failed ports: 443, 444"));

        // An empty detail clears the old text; it neither keeps the failed ports nor brings back
        // the dashes.
        row.set_state("pass", "");
        QCOMPARE(row.status->styleSheet(), pill_style("#E7F5D9", "#346100"));
        QVERIFY(row.detail->text().isEmpty());
    }

    void long_detail_does_not_wrap_but_long_value_does() {
        StatusRow row("DNS");
        row.set_state("fail", QString(200, QChar('x')));
        QVERIFY(!row.detail->wordWrap());

        MetricCard card("Server");
        QVERIFY(card.value_label->wordWrap());
    }

    void row_is_announced_with_title_state_and_detail() {
        StatusRow row("Tunnel UDP");
        row.set_state("pass", "12.3 ms avg");
        QCOMPARE(spoken_name(&row), QString("Tunnel UDP: PASS, 12.3 ms avg"));
        // The pill's own name stops at the state; only the row's name adds the detail.
        QCOMPARE(spoken_name(row.status), QString("Tunnel UDP: PASS"));
        QVERIFY(!row.accessibleDescription().isEmpty());
        QVERIFY(!row.status->accessibleDescription().isEmpty());

        row.set_state("fail", "");
        QCOMPARE(spoken_name(&row), QString("Tunnel UDP: FAIL"));
    }

    void new_card_shows_caption_and_dashes() {
        MetricCard card("Download");
        QCOMPARE(card.objectName(), QString("metricCard"));
        const auto labels = card.findChildren<QLabel*>();
        // Just the caption and the value exist at first, the caption created before the value; a
        // detail label made up front would break this count.
        QCOMPARE(labels.size(), 2);
        QCOMPARE(labels[0]->text(), QString("Download"));
        QCOMPARE(labels[0]->objectName(), QString("metricTitle"));
        QCOMPARE(card.value_label->text(), QString("--"));
        QCOMPARE(card.value_label->objectName(), QString("metricValue"));
        QCOMPARE(card.value_label->font().pointSize(), 14);
        QVERIFY(card.value_label->font().bold());
        QCOMPARE(card.layout()->contentsMargins(), QMargins(12, 12, 12, 12));
        QCOMPARE(card.layout()->spacing(), 6);
    }

    void detail_line_appears_only_with_a_text() {
        MetricCard card("Ping");
        card.set_detail("");
        QVERIFY(card.detail_label == nullptr);
        card.set_value("18 ms");
        card.set_detail("jitter 2 ms");
        QVERIFY(card.detail_label != nullptr);
        QCOMPARE(card.detail_label->objectName(), QString("metricDetail"));
        QVERIFY(!card.detail_label->isHidden());
        // Caption and value hold layout positions 0 and 1, so the detail comes below them at 2.
        QCOMPARE(card.layout()->indexOf(card.detail_label), 2);
        QCOMPARE(spoken_name(&card), QString("Ping: 18 ms, jitter 2 ms"));
        // Once created, the label is hidden rather than deleted, so detail_label stays valid, and
        // the spoken name drops the detail with its comma.
        card.set_detail("");
        QVERIFY(card.detail_label->isHidden());
        QCOMPARE(spoken_name(&card), QString("Ping: 18 ms"));
    }

    void set_value_shows_the_text_unchanged() {
        MetricCard card("Ping");
        card.set_value("18 ms");
        QCOMPARE(card.value_label->text(), QString("18 ms"));
        QCOMPARE(spoken_name(&card), QString("Ping: 18 ms"));
        card.set_value("");
        QVERIFY(card.value_label->text().isEmpty());
        QVERIFY(!card.accessibleDescription().isEmpty());
    }
};

// Supplies a main() with a QApplication, which widgets need before they can be built. The moc
// include follows because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
