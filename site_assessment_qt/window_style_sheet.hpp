#pragma once

// The window's whole look, addressed by class and object name. The summary and
// capacity tiles take the colours of what they show through their "state"
// property: a verdict of FAIL in the red of the FAIL pills, no verdict yet in
// the grey of the pending ones, a speed test that measured nothing in the
// amber of a warning. Only the status pills add an inline style of their own.
inline constexpr char WINDOW_STYLE_SHEET[] = R"(
QMainWindow { background: #0F1418; }
QWidget#centralRoot { background: #0F1418; }
QFrame#headerBar { background: #23292E; }
QLabel#wordmark { color: white; }
QLabel#headerTitle { color: #E3E8EC; font-size: 15px; font-weight: 600; letter-spacing: 0.08em; }
QLabel#subtitle { color: #E3E8EC; font-size: 13px; padding-left: 2px; }
QFrame#controlsBox, QFrame#panelFrame {
    background: #FFFFFF; border: 1px solid #D8DEE4; border-radius: 0px;
}
QFrame#contentSeparator { background: #14191D; border: none; }
QLabel#panelSubtitle, QLabel#metricTitle, QLabel#statusRowDetail { color: #7A8793; font-size: 12px; }
QLabel#panelTitle { color: #2D3A45; font-size: 16px; font-weight: 600; padding-top: 2px; }
QLabel#statusRowTitle { color: #2D3A45; font-size: 15px; font-weight: 600; }
QLabel#statusText { color: #5C9E1D; font-size: 15px; font-weight: 700; padding-bottom: 2px; }
QLabel#summaryTile {
    background: #E2F0C9; color: #35650C; border: none; padding: 18px;
    qproperty-alignment: AlignCenter;
}
QLabel#capacityTile {
    background: #E2F0C9; color: #35650C; border: none; padding: 14px; font-size: 13px;
}
QLabel#summaryTile[state="pending"], QLabel#summaryTile[state="running"] {
    background: #EEF3F8; color: #506070;
}
QLabel#summaryTile[state="fail"] { background: #FDE8E7; color: #A72424; }
QLabel#capacityTile[state="unavailable"] { background: #FFF1D6; color: #7A4F00; }
QLabel#statusPill { font-weight: 700; font-size: 12px; }
QFrame#metricCard, QFrame#statusRow { background: #F1F4F7; border: 1px solid #E1E6EA; }
QLabel#metricValue { color: #2D3A45; font-size: 16px; font-weight: 700; }
QLabel#metricDetail { color: #7A8793; font-size: 12px; }
QPushButton {
    background: #F7F7F7; color: #202830; border: 1px solid #7A7A7A; padding: 10px 16px;
}
QPushButton:disabled { color: #7A8793; }
QComboBox { background: white; color: #2D3A45; border: 1px solid #C8D0D8; padding: 6px 8px; }
QComboBox QAbstractItemView {
    background: white; color: #2D3A45; border: 1px solid #C8D0D8;
    selection-background-color: #E9EEF3; selection-color: #2D3A45; outline: 0;
}
QLabel#fieldLabel { color: #2D3A45; font-size: 12px; font-weight: 600; }
QWidget#findingsPanel, QScrollArea#findingsScroll, QWidget#findingsList { background: #FFFFFF; }
QWidget#findingsPanel { border: 1px solid #D8DEE4; }
QLabel#findingsTitle { color: #2D3A45; font-size: 15px; font-weight: 600; }
QPushButton#findingsExplanationButton { padding: 2px 8px; }
QLabel#findingItem {
    background: #F1F4F7; color: #2D3A45; font-size: 12px; padding: 4px 8px;
    border: 1px solid #E1E6EA; border-left: 4px solid #9C6500;
}
QLabel#findingItem[severity="error"] { border-left: 4px solid #A72424; }
QLabel#findingItem[severity="none"] { border-left: 4px solid #346100; }
QLabel#findingItem[severity="note"] { border-left: 4px solid #2F5377; }
QFrame#metricCard:focus, QFrame#statusRow:focus, QLabel#findingItem:focus {
    border-color: #2D3A45;
}
QLabel#summaryTile:focus { border: 2px solid #35650C; padding: 16px; }
QLabel#capacityTile:focus { border: 2px solid #35650C; padding: 12px; }
QLabel#causeLine {
    background: #FFF1D6; color: #7A4F00; font-size: 14px; font-weight: 700; padding: 8px 10px;
}
QLabel#causeLine:focus { border: 2px solid #7A4F00; padding: 6px 8px; }
QLabel#summaryTile[state="pending"]:focus, QLabel#summaryTile[state="running"]:focus {
    border-color: #506070;
}
QLabel#summaryTile[state="fail"]:focus { border-color: #A72424; }
QLabel#capacityTile[state="unavailable"]:focus { border-color: #7A4F00; }
)";
