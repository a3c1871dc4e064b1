/*
 * Gives Qt's accessibility layer its own interfaces for a few widgets, chosen by class name and,
 * for plain frames, by object name too. Once the factory is installed, Qt calls it when it needs
 * an object's interface.
 */
#include "window_accessibility.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

// A widget read as one item: its children are not offered.
class SingleItem : public QAccessibleWidget {
  public:
    using QAccessibleWidget::QAccessibleWidget;

    // These three overrides must agree, or a client could reach a child that the count denies.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

QAccessibleInterface* window_interface(const QString& class_name, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    if (class_name == QLatin1String("StatusRow") || class_name == QLatin1String("MetricCard")) {
        return new SingleItem(widget, QAccessible::StaticText);
    }
    if (class_name == QLatin1String("LiveThroughputChart")) {
        return new SingleItem(widget, QAccessible::Chart);
    }
    if (class_name == QLatin1String("QFrame") &&
        widget->objectName() == QLatin1String("panelFrame")) {
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    }
    // Null leaves the object to Qt's other factories and its defaults.
    return nullptr;
}

}  // namespace

void install_window_accessibility() {
    // A function-local static is initialised once, even when threads race, so the factory is
    // registered a single time.
    static const bool installed = [] {
        QAccessible::installFactory(window_interface);
        return true;
    }();
    (void)installed;
}
