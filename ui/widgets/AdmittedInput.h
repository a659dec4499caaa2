// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CodePage.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

#include <memory>

// Input as an editor or field takes it (codepage::admit): a widget's own handlers see a copy of
// the event with the admitted text, and the original learns whether the copy was accepted.
namespace pagoro::admitted {

template <class Handler>
void keyPress(QKeyEvent* event, codepage::Lines lines, const Handler& handler)
{
    const QString text = codepage::admit(event->text(), lines);
    if (text == event->text()) {
        handler(event);
        return;
    }
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                   event->nativeVirtualKey(), event->nativeModifiers(), text, event->isAutoRepeat(),
                   quint16(event->count()), event->device());
    handler(&copy);
    event->setAccepted(copy.isAccepted());
}

template <class Handler>
void inputMethod(QInputMethodEvent* event, codepage::Lines lines, Encoding encoding,
                 const Handler& handler)
{
    const QString text = codepage::admit(event->commitString(), lines, encoding);
    if (text == event->commitString()) {
        handler(event);
        return;
    }
    QInputMethodEvent copy(event->preeditString(), event->attributes());
    copy.setCommitString(text, event->replacementStart(), event->replacementLength());
    handler(&copy);
    event->setAccepted(copy.isAccepted());
}

// Dropped or pasted data as plain text only.
inline std::unique_ptr<QMimeData> mimeText(const QMimeData& source, codepage::Lines lines)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(codepage::admit(source.text(), lines));
    return data;
}

} // namespace pagoro::admitted
