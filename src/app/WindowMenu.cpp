/*
 * Keeps a popup menu for the window, opened by Alt+Space or at a given point; its optional About
 * and Help items become key presses sent to the window.
 */
#include "app/WindowMenu.h"

#include "platform/Guarded.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>

TWindowMenu::TWindowMenu(QWidget *window) : QObject(window), fWindow(window), fMenu(new QMenu(window))
{
    auto *shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), window);
    // Each handler of the menu shows its own errors (see Guarded.h).
    connect(shortcut, &QShortcut::activated, this, Guarded([this] { Popup(); }));
}

void TWindowMenu::AddSystemMenuItems(const QString &keywords)
{
    struct TItem
    {
        const char *keyword;
        const char *caption;
        int command;
    };
    static const TItem items[] = {{"about", "About...", kAboutCommand}, {"helpfile", "Help\tF1", kHelpCommand}};
    fMenu->addSeparator();
    for (const TItem &item : items) {
        // An item appears only when its keyword occurs in keywords as a substring; the separator
        // is added even when none does.
        if (!keywords.contains(QLatin1String(item.keyword)))
            continue;
        QAction *action = fMenu->addAction(QString::fromLatin1(item.caption));
        const int command = item.command;
        connect(action, &QAction::triggered, this, Guarded([this, command] { Choose(command); }));
    }
}

void TWindowMenu::Choose(int command)
{
    if (command < kFirstCommand || command > kLastCommand)
        return;
    // The command becomes a synthetic key press with key code command + kKeyOffset, handled by the
    // window like that key; values outside the command range are dropped.
    QKeyEvent press(QEvent::KeyPress, command + kKeyOffset, Qt::NoModifier);
    QCoreApplication::sendEvent(fWindow, &press);
}

void TWindowMenu::Popup()
{
    PopupAt(fWindow->mapToGlobal(QPoint(0, 0)));
}

void TWindowMenu::PopupAt(const QPoint &globalPos)
{
    fMenu->popup(globalPos);
}

bool TWindowMenu::IsMenuKey(const QKeyEvent *event)
{
    // The keypad flag is masked out, so Menu alone or Shift+F10 match with or without it.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Menu && mods == Qt::NoModifier)
        || (event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
}
