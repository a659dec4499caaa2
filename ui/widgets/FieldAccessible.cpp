// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldAccessible.h"

#include "CodePage.h"
#include "LineEdit.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>

namespace pagoro {

// What a screen reader reads and edits of a field.
class FieldAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
public:
    explicit FieldAccessible(LineEdit* field) : QAccessibleWidget(field, QAccessible::EditableText)
    {
        // Qt reports objects connected to these two signals as controlled by the field.
        addControllingSignal(QStringLiteral("textChanged(QString)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    // Each interface base lies at its own address within the object, so the pointer must be cast
    // to the requested base before it becomes void*; a bare this would point to the wrong part.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !field().isReadOnly();
        state.readOnly = field().isReadOnly();
        state.selectableText = true;
        return state;
    }

    // Only Value is the field's content; name, description and the rest come from the widget as
    // usual.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return field().text();
        return QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString& text) override
    {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        // A read-only field ignores the new value without any report to the caller.
        if (!field().isReadOnly())
            field().setText(codepage::admit(text, codepage::Lines::One));
    }

    // There is at most one selection, index 0, and its end is exclusive: start 2 and length 3 give
    // 2 and 5. Any other index, or no selection, gives 0 and 0.
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index == 0 && field().hasSelectedText()) {
            *start = field().selectionStart();
            *end = *start + field().selectionLength();
        }
    }
    int selectionCount() const override { return field().hasSelectedText() ? 1 : 0; }
    // The field holds a single selection, so adding one replaces the one before.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            field().deselect();
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            field().setSelection(start, end - start);
    }
    int cursorPosition() const override { return field().cursorPosition(); }
    void setCursorPosition(int at) override { field().setCursorPosition(at); }
    QString text(int start, int end) const override
    {
        return field().text().mid(start, end - start);
    }
    int characterCount() const override { return int(field().text().size()); }

    QRect characterRect(int at) const override
    {
        const int x = field().xOf(at);
        // At least one pixel wide: if both positions lie at x 40, next becomes 41.
        const int next = std::max(x + 1, field().xOf(at + 1));
        const QRect line = field().lineRect();
        return {field().mapToGlobal(QPoint(x, line.top())), QSize(next - x, line.height())};
    }

    int offsetAtPoint(const QPoint& point) const override
    {
        // The field has one line, so only x decides and a point above or below it still gives a
        // position.
        return int(field().positionAt(field().mapFromGlobal(point).x()));
    }

    // Puts the caret at the start of the substring; its end is ignored.
    void scrollToSubstring(int start, int) override { field().setCursorPosition(start); }

    QString attributes(int at, int* start, int* end) const override
    {
        *start = *end = at;
        return {};
    }

    // Deleting is replacing by nothing and inserting is replacing an empty range, so the read-only
    // check and the admitting of text are in replaceText() alone.
    void deleteText(int start, int end) override { replaceText(start, end, {}); }
    void insertText(int at, const QString& text) override { replaceText(at, at, text); }
    void replaceText(int start, int end, const QString& text) override
    {
        if (field().isReadOnly())
            return;
        // The range is selected so that the insertion takes its place; a selection the user had is
        // lost.
        field().setSelection(start, end - start);
        field().insert(codepage::admit(text, codepage::Lines::One));
    }

private:
    // The unchecked cast holds because the constructor takes nothing but a LineEdit.
    LineEdit& field() const { return *static_cast<LineEdit*>(widget()); }
};

namespace {

// Qt asks with the object's class name first and then with those of its base classes, so a class
// derived from LineEdit is served here too. Null leaves the object to other factories.
QAccessibleInterface* fieldInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String(LineEdit::staticMetaObject.className()))
        if (auto* field = qobject_cast<LineEdit*>(object))
            return new FieldAccessible(field);
    return nullptr;
}

} // namespace

void InstallFieldAccessibility()
{
    // The initialiser of a local static runs once, so later calls install nothing more.
    static const bool registered = [] {
        QAccessible::installFactory(fieldInterface);
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace pagoro
