// The window as built: its tree, its reset state and the style sheet in effect.
#include "main_window.hpp"

#include <QAccessible>
#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "metric_card.hpp"
#include "status_row.hpp"
#include "window_parts.hpp"

namespace {

// Stands in for the run in tests that only look at the window at rest. A test that started a run
// would meet this exception instead of a report.
site_assessment::AssessmentReport never_called(const std::string&,
                                               const site_assessment::AssessmentProgress&) {
    throw std::logic_error("no run expected");
}

// Reads what is actually painted. Width and height come from the image, so the centre is right at
// any display scale.
QColor pixel_at_centre(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The point is in image pixels, not widget units: on a display with scale 2, (3, 3) lies one and a
// half units from the corner.
QColor pixel_at(QWidget* widget, QPoint point) {
    return widget->grab().toImage().pixelColor(point);
}

// A style sheet's text colour reaches the widget's palette, and foregroundRole() names the entry
// the widget draws its text with. The group lets a test read the disabled colour without disabling
// the widget.
QColor text_colour(QWidget* widget, QPalette::ColorGroup group = QPalette::Active) {
    return widget->palette().color(group, widget->foregroundRole());
}

}  // namespace

// init() and cleanup() give each test a window of its own, so a test may resize it or change its
// contents without effect on the next.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    // Looked up afresh at each call, so the pointers always belong to the window the current test
    // was given.
    WindowParts parts() const { return parts_of(*window); }

    template <typename T = QWidget>
    T* named(const char* object_name) {
        const auto found = window->findChildren<T*>(object_name);
        return found.size() == 1 ? found.front() : nullptr;
    }

  private slots:
    // The wait matters to the geometry and pixel tests, which need a window that has been laid
    // out.
    void init() {
        window = std::make_unique<MainWindow>(never_called);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { window.reset(); }

    void opens_titled_at_its_size() {
        QCOMPARE(window->windowTitle(),
                 QString("SITE ASSESSMENT TOOL - Qt macOS preview 2026-04-21"));
        QCOMPARE(window->size(), QSize(1160, 820));
        // menuBar() would create a menu bar by being asked; menuWidget() only reports whether
        // there is one.
        QVERIFY(window->menuWidget() == nullptr);
    }

    void starts_in_the_ready_state() {
        QCOMPARE(parts().server_combo->count(), 2);
        QCOMPARE(parts().server_combo->itemText(0), QString("EAST"));
        QCOMPARE(parts().server_combo->itemText(1), QString("WEST"));
        QCOMPARE(parts().server_combo->currentText(), QString("EAST"));
        QVERIFY(parts().server_combo->isEnabled());
        QVERIFY(parts().run_button->isEnabled());
        QCOMPARE(parts().run_button->text(), QString("Run assessment"));
        QCOMPARE(parts().status_label->text(), QString("READY"));
        for (StatusRow* row : {parts().udp_row, parts().tcp_row, parts().dns_row}) {
            QCOMPARE(row->status->text(), QString("PENDING"));
            QCOMPARE(row->detail->text(), QString("--"));
            // Matched as literal text, so a change in spacing or letter case of the pill's style
            // breaks this even if the colours stay the same.
            QVERIFY(row->status->styleSheet().contains("background: #EEF3F8; color: #506070;"));
        }
        QCOMPARE(parts().udp_row->label->text(), QString("Tunnel UDP"));
        QCOMPARE(parts().tcp_row->label->text(), QString("Tunnel TCP"));
        QCOMPARE(parts().dns_row->label->text(), QString("DNS"));
        QCOMPARE(parts().connectivity_summary->text(), QString("PENDING"));
        for (MetricCard* card : {parts().metric_ping, parts().metric_download,
                                 parts().metric_upload, parts().metric_server}) {
            QCOMPARE(card->value_label->text(), QString("--"));
        }
        QCOMPARE(parts().capacity_summary->text(), QString("Waiting to run."));
    }

    // Style sheet selectors go by object name, and a name that matches nothing gives no error: the
    // widget just loses its look. This test turns such a slip into a failure that prints the name.
    void every_styled_widget_carries_its_object_name() {
        for (const char* name :
             {"centralRoot", "headerBar", "wordmark", "headerTitle", "subtitle", "controlsBox",
              "fieldLabel", "statusText", "contentSeparator", "summaryTile", "capacityTile"}) {
            QVERIFY2(named(name) != nullptr, name);
        }
        // Once in each of the two panels, so named() would return null for these.
        for (const char* name : {"panelFrame", "panelTitle", "panelSubtitle"}) {
            QCOMPARE(window->findChildren<QWidget*>(name).size(), 2);
        }
        QCOMPARE(window->findChildren<StatusRow*>("statusRow").size(), 3);
        QCOMPARE(window->findChildren<MetricCard*>("metricCard").size(), 4);
        QCOMPARE(named<QLabel>("headerTitle")->text(), QString("SITE ASSESSMENT TOOL"));
        QCOMPARE(named<QLabel>("fieldLabel")->text(), QString("Server Probe"));
        const auto titles = window->findChildren<QLabel*>("panelTitle");
        QCOMPARE(titles[0]->text(), QString("Connectivity and DNS"));
        QCOMPARE(titles[1]->text(), QString("Speedtest Results"));
    }

    void layout_follows_the_outline() {
        auto* root = qobject_cast<QVBoxLayout*>(named("centralRoot")->layout());
        QCOMPARE(root->contentsMargins(), QMargins(0, 0, 0, 0));
        // Stretch 0 and 1: the second entry of the root layout takes the spare height, the first
        // keeps what it needs.
        QCOMPARE(root->stretch(0), 0);
        QCOMPARE(root->stretch(1), 1);
        QCOMPARE(named("headerBar")->layout()->contentsMargins(), QMargins(20, 18, 20, 18));
        QCOMPARE(named("controlsBox")->layout()->contentsMargins(), QMargins(16, 16, 16, 16));
        QCOMPARE(named("contentSeparator")->height(), 1);
        QCOMPARE(parts().server_combo->minimumWidth(), 110);
        QVERIFY(parts().capacity_summary->wordWrap());
        QCOMPARE(parts().capacity_summary->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        // In points, unlike the pixel sizes in the style test: for a font set in pixels
        // pointSize() returns -1.
        QCOMPARE(parts().connectivity_summary->font().pointSize(), 18);

        // Two panels of equal width; the header title at the header's right edge.
        const auto panels = window->findChildren<QFrame*>("panelFrame");
        QCOMPARE(panels[0]->width(), panels[1]->width());
        // Equal widths at the opening size could be chance, so they are compared again after a
        // resize, with a retry because the layout follows later.
        window->resize(1600, 1000);
        QTRY_COMPARE(panels[0]->width(), panels[1]->width());
        auto* header = named("headerBar");
        auto* header_title = named("headerTitle");
        // right() is the last pixel inside the rectangle, left + width - 1. With the margin of 20,
        // a header 1600 wide puts the title's right edge at 1579.
        QCOMPARE(header_title->geometry().right(), header->width() - 20 - 1);
        // Controls packed at the left of their box, the metric grid two by two.
        QVERIFY(parts().run_button->x() < window->width() / 3);
        // Reaches the grid by its place, the third entry in the right panel's layout. Anything
        // inserted above it shifts the index; if a widget then stands there, layout() is null and
        // the next check fails.
        auto* grid = qobject_cast<QGridLayout*>(
            qobject_cast<QVBoxLayout*>(panels[1]->layout())->itemAt(2)->layout());
        QVERIFY(grid != nullptr);
        QCOMPARE(grid->itemAtPosition(0, 0)->widget(), parts().metric_ping);
        QCOMPARE(grid->itemAtPosition(1, 1)->widget(), parts().metric_server);
    }

    void a_taller_window_gives_the_height_to_the_content_row() {
        // The parts that must keep their height when the window grows; the content row is to take
        // up the whole difference.
        QWidget* fixed_parts[] = {named("headerBar"),   named("subtitle"),
                                  named("controlsBox"), named("contentSeparator"),
                                  parts().udp_row,      parts().connectivity_summary,
                                  parts().metric_ping,  parts().capacity_summary};
        QList<int> heights;
        for (QWidget* part : fixed_parts) {
            heights << part->height();
        }
        QFrame* panel = window->findChildren<QFrame*>("panelFrame")[0];
        const int panel_height = panel->height();
        window->resize(1160, 1100);
        // 820 to 1100 is 280 more, and the panel must gain exactly that. Waiting for it also
        // ensures that the layout has settled before the other heights are compared.
        QTRY_COMPARE(panel->height(), panel_height + 280);
        for (int i = 0; i < heights.size(); ++i) {
            QCOMPARE(fixed_parts[i]->height(), heights[i]);
        }
        // Title and detail at the top of a row whose pill keeps its own height.
        QVERIFY(parts().udp_row->height() < 3 * parts().udp_row->status->sizeHint().height());
    }

    // Fonts and text colours are read from the widgets' properties, backgrounds from painted
    // pixels, as a background in a style sheet need not show in the palette.
    void style_sheet_sets_fonts_alignment_and_colours() {
        QFont status_font = parts().status_label->font();
        QCOMPARE(status_font.pixelSize(), 15);
        QCOMPARE(status_font.weight(), QFont::Bold);
        QCOMPARE(parts().udp_row->label->font().weight(), QFont::DemiBold);
        QCOMPARE(parts().udp_row->label->font().pixelSize(), 15);
        QCOMPARE(parts().metric_ping->value_label->font().pixelSize(), 16);
        QCOMPARE(parts().connectivity_summary->alignment(), Qt::AlignCenter);

        QCOMPARE(text_colour(parts().status_label), QColor("#5C9E1D"));
        // No verdict yet: the grey of the pending pills (the tiles' colours per state:
        // assessment_run_test).
        QCOMPARE(text_colour(parts().connectivity_summary), QColor("#506070"));
        QCOMPARE(text_colour(parts().capacity_summary), QColor("#35650C"));
        QCOMPARE(text_colour(parts().metric_ping->value_label), QColor("#2D3A45"));
        QCOMPARE(text_colour(parts().run_button), QColor("#202830"));
        QCOMPARE(text_colour(parts().run_button, QPalette::Disabled), QColor("#7A8793"));

        // Near the corner, within the layout's margins of 20 and 18, where no child covers the
        // header's own background.
        QCOMPARE(pixel_at(named("headerBar"), QPoint(2, 2)), QColor("#23292E"));
        // Three pixels above the bottom edge: at a height of 820 that is y = 817.
        QCOMPARE(pixel_at(named("centralRoot"), QPoint(2, window->height() - 3)),
                 QColor("#0F1418"));
        QCOMPARE(pixel_at(parts().connectivity_summary, QPoint(3, 3)), QColor("#EEF3F8"));
        QCOMPARE(pixel_at(parts().capacity_summary, QPoint(3, 3)), QColor("#E2F0C9"));
        QCOMPARE(pixel_at(parts().metric_upload, QPoint(3, 3)), QColor("#F1F4F7"));
        QCOMPARE(pixel_at(parts().udp_row, QPoint(0, 0)), QColor("#E1E6EA"));
        QCOMPARE(pixel_at(named("controlsBox"), QPoint(3, 3)), QColor("#FFFFFF"));
        // The separator is one pixel high, so a point such as (3, 3) would fall outside its image;
        // half of 1 rounds down to row 0.
        QCOMPARE(pixel_at_centre(named("contentSeparator")), QColor("#14191D"));
        QCOMPARE(pixel_at(parts().run_button, QPoint(3, 3)), QColor("#F7F7F7"));
    }

    // The name has to carry title and current value together, since a screen reader would
    // otherwise read "PENDING" with no hint of what is pending. A row adds its detail after a
    // comma.
    void tiles_are_announced_with_what_they_show() {
        const auto spoken = [](QWidget* widget) {
            return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        };
        QCOMPARE(spoken(parts().connectivity_summary), QString("Connectivity summary: PENDING"));
        QCOMPARE(spoken(parts().capacity_summary), QString("Camera capacity: Waiting to run."));
        QCOMPARE(spoken(parts().udp_row), QString("Tunnel UDP: PENDING, --"));
        QCOMPARE(spoken(parts().metric_server), QString("Server: --"));
        // Only the presence of a description is required; its wording is left free.
        QVERIFY(!parts().connectivity_summary->accessibleDescription().isEmpty());
        QVERIFY(!parts().capacity_summary->accessibleDescription().isEmpty());
    }

    // Everything is first moved away from its starting value. Otherwise a reset that did nothing,
    // or one that also cleared the server choice and the status line, could not be told from the
    // right one.
    void reset_leaves_status_line_and_selection_alone() {
        parts().server_combo->setCurrentIndex(1);
        parts().status_label->setText("ASSESSMENT COMPLETED");
        parts().udp_row->set_state("fail", "Failed port: 1294");
        parts().metric_ping->set_value("18 ms");
        window->reset_results();
        QCOMPARE(parts().server_combo->currentText(), QString("WEST"));
        QCOMPARE(parts().status_label->text(), QString("ASSESSMENT COMPLETED"));
        QCOMPARE(parts().udp_row->status->text(), QString("PENDING"));
        QCOMPARE(parts().udp_row->detail->text(), QString("--"));
        QCOMPARE(parts().metric_ping->value_label->text(), QString("--"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
