// SPDX-License-Identifier: GPL-3.0-or-later
// Run by the build: draws an SVG icon at each of the window icon's sizes and writes the pixels
// as the C++ source that defines kWindowIconPixels.
//   pagoro-render-icon ICON.svg OUTPUT.cpp
#include "WindowIcon.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>

#include <cstdio>

// Builds the whole source in memory in one pass over the sizes: source gains a pixel array for
// each, sizes that array's name, and the names then form the closing table in the order of
// kWindowIconSizes. The output is opened only after every size is drawn, so a failed drawing
// leaves an earlier file alone. Exit status 2 means wrong arguments, 1 a failed drawing or
// writing.
int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: pagoro-render-icon ICON.svg OUTPUT.cpp\n");
        return 2;
    }
    const QString& svg = arguments[1];
    QByteArray source = "// Drawn from " + QFile::encodeName(QFileInfo(svg).fileName()) +
                        " by pagoro-render-icon when the program was built.\n"
                        "#include \"WindowIcon.h\"\n\nnamespace pagoro {\n\nnamespace {\n";
    QByteArray sizes;
    for (const int size : pagoro::kWindowIconSizes) {
        QImageReader reader(svg);
        reader.setScaledSize({size, size});
        // One 32-bit value per pixel, 0xAARRGGBB, which the row cast below relies on.
        const QImage picture = reader.read().convertToFormat(QImage::Format_ARGB32);
        // A failed read gives a null picture of size 0 by 0, so it ends here too.
        if (picture.size() != QSize(size, size)) {
            std::fprintf(stderr,
                         "pagoro-render-icon: %s: %s (is Qt's SVG image plugin installed?)\n",
                         qPrintable(svg), qPrintable(reader.errorString()));
            return 1;
        }
        const QByteArray name = "kPixels" + QByteArray::number(size);
        source += "\nconst std::uint32_t " + name + "[] = {";
        for (int y = 0; y < size; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
            source += "\n   ";
            // Padded to eight digits: a pixel of value 0xff00 is written as 0x0000ff00.
            for (int x = 0; x < size; ++x)
                source += " 0x" + QByteArray::number(row[x], 16).rightJustified(8, '0') + ',';
        }
        source += "\n};\n";
        sizes += "    " + name + ",\n";
    }
    source += "\n} // namespace\n\nconst std::uint32_t* const kWindowIconPixels[] = {\n" + sizes +
              "};\n\n} // namespace pagoro\n";
    QSaveFile output(arguments[2]);
    // QSaveFile replaces the target only at commit: a short write leaves the old file.
    if (!output.open(QIODevice::WriteOnly) || output.write(source) != source.size() ||
        !output.commit()) {
        std::fprintf(stderr, "pagoro-render-icon: cannot write %s\n", qPrintable(arguments[2]));
        return 1;
    }
    return 0;
}
