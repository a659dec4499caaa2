// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpinEdit.h"

#include "Keys.h"
#include "SpinValue.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QToolButton>

#include <algorithm>

namespace pagoro {

namespace {

constexpr int kArrowWidth = 16;

QString DecimalSeparator()
{
    const QString separator = QLocale().decimalPoint();
    return separator.isEmpty() ? QStringLiteral(".") : separator;
}

// Control codes carry Backspace and the editing shortcuts (and, on X11, the Delete key), so they
// go on to ordinary editing.
bool IsTypeable(QChar c, const QString& decimalSeparator)
{
    return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || decimalSeparator == c ||
           c.category() == QChar::Other_Control;
}

bool IsTypeable(const QKeyEvent& event)
{
    if (IsEnter(event))
        return false;
    // An editing shortcut, whether or not the platform turns its text into a control code.
    if (event.modifiers() & Qt::ControlModifier)
        return true;
    const QString text = event.text();
    const QString separator = DecimalSeparator();
    return std::all_of(text.begin(), text.end(), [&](QChar c) { return IsTypeable(c, separator); });
}

} // namespace

class SpinField : public LineEdit {
public:
    explicit SpinField(std::int32_t value, QWidget* parent)
        : LineEdit(QString::number(value), parent)
    {
        // Input methods would hand over text without a key press, past the typing filter.
        setAttribute(Qt::WA_InputMethodEnabled, false);
    }

    std::int32_t value() const { return ReadSpinValue(bytes(), SpinEdit::kMinValue); }

    void step(int direction) { setText(QString::number(StepSpinValue(value(), direction))); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            step(event->key() == Qt::Key_Up ? 1 : -1);
            event->accept();
        } else if (IsTypeable(*event)) {
            LineEdit::keyPressEvent(event);
        } else {
            // Accepted, so that a refused Enter cannot reach the window's default button.
            QApplication::beep();
            event->accept();
        }
    }
};

SpinEdit::SpinEdit(std::int32_t value, QWidget* parent)
    : QWidget(parent), field_(new SpinField(value, this)), up_(addArrow(Qt::UpArrow, 1)),
      down_(addArrow(Qt::DownArrow, -1))
{
    setFocusProxy(field_);

    auto* arrows = new QVBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    arrows->addWidget(up_);
    arrows->addWidget(down_);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(field_);
    layout->addLayout(arrows);
}

std::int32_t SpinEdit::value() const { return field_->value(); }

QString SpinEdit::text() const { return field_->text(); }

void SpinEdit::setText(const QString& text) { field_->setText(text); }

LineEdit* SpinEdit::field() { return field_; }

// The arrows never take the focus themselves: pressing one puts it into the field, where the
// user goes on typing.
QToolButton* SpinEdit::addArrow(Qt::ArrowType arrow, int direction)
{
    auto* button = new QToolButton(this);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedWidth(kArrowWidth);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    connect(button, &QToolButton::pressed, field_,
            [this] { field_->setFocus(Qt::MouseFocusReason); });
    connect(button, &QToolButton::clicked, field_, [this, direction] { field_->step(direction); });
    return button;
}

} // namespace pagoro
