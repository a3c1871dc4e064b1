#pragma once

#include <QStyle>
#include <QVariant>
#include <QWidget>

// Sets the property that the window's style sheet selects a widget's colours
// on, and applies the rules it now matches: Qt reads such properties only
// when it polishes a widget.
inline void set_style_state(QWidget* widget, const char* property, const QString& state) {
    if (widget->property(property).toString() == state) {
        return;
    }
    widget->setProperty(property, state);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}
