// SPDX-License-Identifier: GPL-3.0-or-later
// A keystroke at the end of a 1 MB page of one line, and what measuring such a line costs.
//
//   keystroke/<line>/<styling>   the page editor (word runs) against a bare QScintilla with the
//   HTML
//                                lexer, which measures the line in pieces of up to 100 bytes
//   measureLine/<line>/<way>     widths of every character of the line, as a patched QScintilla
//                                could take them: Qt's text layout of each piece (what it does
//                                now), the same with shaping left out, and an advance table of the
//                                fixed-pitch font (one look-up per character)
//
// <line>: 0 a minified page with long runs of text, 1 "<td>Zelle äöü</td>" repeated, 2 the
// minified page with a vocabulary of 20,000 words.
// Run under the offscreen platform or Xvfb.

#include "CodePage.h"
#include "Memo.h"

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QTextLayout>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>

namespace {

constexpr std::size_t kLine = 1'000'000;

const char* const kWords[] = {
    "Größe",   "Übersicht", "Straße",     "Bücher",    "Müller",  "Ärzte",         "Öffnungszeiten",
    "Grüße",   "schön",     "für",        "über",      "möglich", "Veranstaltung", "Gemeinde",
    "Verein",  "Kirche",    "Sommerfest", "Anmeldung", "Termine", "Kontakt",       "Seite",
    "Angebot", "Preis",     "Uhr",        "Woche",     "heute",   "morgen",        "bitte",
    "danke",   "wir",       "Sie",        "Ihre",      "unsere",  "die",           "der",
    "das",     "und",       "oder",       "mit",       "bei",     "von",           "zu",
    "im",      "am",        "auf"};

// UTF-8, as the editor holds it.
std::string line(int kind)
{
    std::string text;
    if (kind == 1) {
        while (text.size() < kLine)
            text += "<td>Zelle äöü</td>";
        return text;
    }
    std::mt19937 random(1);
    // Kind 2: a vocabulary of 20,000 made-up words, the common ones far more often, as in prose.
    std::vector<std::string> vocabulary;
    for (int i = 0; kind == 2 && i < 20000; ++i) {
        std::string word;
        for (int letters = 2 + int(random() % 9); letters > 0; --letters)
            word += char('a' + random() % 26);
        vocabulary.push_back(word);
    }
    const auto word = [&]() -> std::string {
        if (kind != 2)
            return kWords[random() % std::size(kWords)];
        const double u = std::uniform_real_distribution<>(0, 1)(random);
        return vocabulary[std::size_t(std::pow(double(vocabulary.size()), u)) - 1];
    };
    const auto sentence = [&](int words) {
        std::string said;
        for (int i = 0; i < words; ++i)
            said += (i ? " " : "") + word();
        return said;
    };
    text = "<html><head><title>Vereinsseite</title></head><body>";
    while (text.size() < kLine)
        text += "<h2>" + sentence(3) + "</h2><p>" + sentence(60 + int(random() % 140)) + "</p><p>" +
                sentence(40) + " <a href=\"seite.html\">" + sentence(2) + "</a> " + sentence(80) +
                "</p>";
    return text + "</body></html>";
}

QFont pageFont()
{
    QFont font(QStringLiteral("Liberation Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setBold(true);
    font.setPixelSize(13);
    return font;
}

void type(QWidget& editor)
{
    QKeyEvent down(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(&editor, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(&editor, &up);
    editor.repaint();
}

void keystroke(benchmark::State& state)
{
    const std::string text = line(int(state.range(0)));
    const bool wordRuns = state.range(1) == 1;
    std::unique_ptr<QsciScintilla> editor;
    if (wordRuns) {
        auto memo = std::make_unique<pagoro::Memo>();
        memo->replaceText(pagoro::codepage::fromUtf8(text)); // a Windows-1252 page
        editor = std::move(memo);
    } else {
        editor = std::make_unique<QsciScintilla>();
        editor->setUtf8(true);
        auto* html = new QsciLexerHTML(editor.get());
        html->setFont(pageFont(), -1);
        editor->setLexer(html);
        editor->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0UL);
        editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, text.size(), text.data());
    }
    editor->resize(751, 574);
    editor->show();
    while (!editor->windowHandle() || !editor->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    editor->setFocus();
    editor->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    type(*editor); // the first layout of the line, not a keystroke's
    for (auto _ : state)
        type(*editor);
    state.SetLabel(wordRuns ? "word runs" : "HTML lexer");
}

// Scintilla's pieces: runs of one style, cut after a blank into pieces of at most 100 bytes.
std::vector<QString> pieces(const std::string& text)
{
    std::vector<QString> cut;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = std::min(start + 100, text.size());
        if (end < text.size()) {
            const std::size_t blank = text.rfind(' ', end);
            if (blank != std::string::npos && blank > start)
                end = blank + 1;
            while (end > start + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                --end;
        }
        cut.push_back(QString::fromUtf8(text.data() + start, qsizetype(end - start)));
        start = end;
    }
    return cut;
}

void measureLine(benchmark::State& state)
{
    const std::vector<QString> cut = pieces(line(int(state.range(0))));
    const int way = int(state.range(1));
    QFont font = pageFont();
    if (way == 1)
        font.setStyleStrategy(QFont::PreferNoShaping);
    const QFontMetricsF metrics(font);
    std::vector<qreal> positions(101);
    for (auto _ : state) {
        qreal x = 0;
        if (way < 2) {
            for (const QString& piece : cut) {
                QTextLayout layout(piece, font);
                layout.beginLayout();
                const QTextLine laid = layout.createLine();
                layout.endLayout();
                for (int i = 0; i < piece.size(); ++i)
                    positions[std::size_t(i)] = laid.cursorToX(i + 1);
                x += positions[std::size_t(piece.size() - 1)];
            }
        } else {
            // Advances of the characters met so far; a character the font lacks is measured once
            // through the font's fallback.
            std::unordered_map<char32_t, qreal> advances;
            std::array<qreal, 256> latin{};
            for (int c = 0; c < 256; ++c)
                latin[std::size_t(c)] = metrics.horizontalAdvance(QChar(c));
            for (const QString& piece : cut) {
                for (const char32_t c : piece.toUcs4()) {
                    if (c < 256) {
                        x += latin[c];
                        continue;
                    }
                    auto [at, fresh] = advances.try_emplace(c, 0.0);
                    if (fresh)
                        at->second = metrics.horizontalAdvance(QString::fromUcs4(&c, 1));
                    x += at->second;
                }
            }
        }
        benchmark::DoNotOptimize(x);
    }
    static const char* const kWays[] = {"text layout", "text layout, no shaping", "advance table"};
    state.SetLabel(kWays[way]);
}

} // namespace

BENCHMARK(keystroke)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"line", "wordRuns"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(5);
BENCHMARK(measureLine)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"line", "way"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
