#pragma once

#include "desk/DeskControls.h"

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

namespace osmira {

// The save mark: the shop's text colour 1000, put on a member number after a save.
inline const QColor kSaveMarkColour(0xE8, 0x03, 0x00);

struct DesignFont {
    QString family; // empty: the window's font
    double points = 0;
    bool italic = false;
    bool underline = false;
};

// One control of a window as designed. Places are in twips from the window's inner top-left corner.
struct ControlDesign {
    enum class Kind { TextBox, MultiLineBox, ListCombo, Button, PlainButton, OptionButton, Label, Picture };

    QString name; // the design name, kept as the widget's objectName
    Kind kind = Kind::Label;
    QRect place;
    DesignFont font;
    QString caption;    // of a button, label or option; the initial text of an unbound box
    QString cursor;     // the design name of the cursor a box or combo is bound to; empty: unbound
    QString column;     // the bound column
    QString listCursor; // the design name of the cursor a list combo's list comes from
    QString listColumn; // a list combo's column of that cursor's table
    QColor face;        // a button's face colour
    QColor text;        // a label's text colour; invalid: the default
    QColor background;  // a label's own background; invalid: none
    bool locked = false;
    bool hidden = false;
    // Puts the control made from this design where the desk's handlers find it, named for what it holds; empty
    // for a control no handler uses.
    std::function<void(DeskControls&, QWidget*)> keep;
};

// A hidden record cursor of the window: its design name, its table and where the handlers find it.
struct CursorDesign {
    QString name;
    QString table;
    RecordCursor* DeskControls::*keep = nullptr;
};

struct WindowDesign {
    QString name;
    QString caption;
    QSize inner; // twips
    DesignFont font;
    std::vector<CursorDesign> cursors;   // opened in this order, before any control is made
    std::vector<ControlDesign> controls; // in the order they are made
    QStringList tabOrder;
};

// The rental desk window, Form22.
const WindowDesign& form22Design();

} // namespace osmira
