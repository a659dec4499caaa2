// SPDX-License-Identifier: GPL-3.0-or-later
#include "Markup.h"

#include <initializer_list>
#include <string>

namespace pagoro {

namespace {

// Composes the HTML pieces of a page and appends them to the caller's DocumentBuffer. A piece with
// variable values is first joined into one string and then handed over in a single append call,
// while fixed tags go in as literals. Nothing is remembered between calls, so the caller keeps the
// order: HeadSkeleton first, FootSkeleton last, and each cell or row start followed by its own
// end.
std::string join(std::initializer_list<std::string_view> parts)
{
    std::string piece;
    for (std::string_view part : parts)
        piece.append(part);
    return piece;
}

// The start tag of a table or a cell: its border in decimal, width and height as typed.
std::string sizedTag(std::string_view name, std::int32_t border, std::string_view width,
                     std::string_view height)
{
    // The strings from to_string live until the whole return expression is done, so their views
    // are still valid while join copies them. For "td", 1, "50%" and "20" the tag reads td
    // border=1 width=50% height=20.
    return join(
        {"<", name, " border=", std::to_string(border), " width=", width, " height=", height, ">"});
}

} // namespace

// Leaves the html and body elements open; FootSkeleton closes both.
void HeadSkeleton(DocumentBuffer& document, std::string_view title)
{
    document.AppendLine("<html>");
    document.AppendLine(join({"<head><title>", title, "</title></head>"}));
    document.AppendLine("<body>");
}

void FootSkeleton(DocumentBuffer& document)
{
    document.AppendLine("</body>");
    document.AppendInline("</html>");
}

void LineBreakTag(DocumentBuffer& document) { document.AppendRaw("<br>"); }
void ParagraphTag(DocumentBuffer& document) { document.AppendRaw("<p>"); }
void RuleTag(DocumentBuffer& document) { document.AppendRaw("<hr>"); }
void CellEnd(DocumentBuffer& document) { document.AppendRaw("</td>"); }
void HeaderCellEnd(DocumentBuffer& document) { document.AppendRaw("</th>"); }
// The row tags go through AppendLine, so unlike the raw tags above they can throw BufferFull.
void RowStart(DocumentBuffer& document) { document.AppendLine("<tr>"); }
void RowEnd(DocumentBuffer& document) { document.AppendLine("</tr>"); }

// A style without a case here would fall out of the switch and append nothing, so a new TextStyle
// needs its own case.
void StyledText(DocumentBuffer& document, TextStyle style, std::string_view text)
{
    switch (style) {
    case TextStyle::Normal: return document.AppendLine(join({"<tt>", text, "</tt>"}));
    case TextStyle::LargeHeading: return document.AppendLine(join({"<h1>", text, "</h1>"}));
    case TextStyle::SmallHeading: return document.AppendLine(join({"<h4>", text, "</h4>"}));
    }
}

// One call gives bold or italic, not both; for both, pass text that already carries the other tag.
void Emphasis(DocumentBuffer& composed, bool bold, std::string_view text)
{
    composed.AppendInline(bold ? join({"<b>", text, "</b>"}) : join({"<i>", text, "</i>"}));
}

void ImageTag(DocumentBuffer& buffer, std::string_view name)
{
    buffer.AppendLine(join({"<img src=\"", name, "\">"}));
}

// After HeadSkeleton this is a second body tag. HTML parsers open no new body for it but add its
// background attribute to the first one, which has none.
void BackgroundTag(DocumentBuffer& document, std::string_view name)
{
    document.AppendLine(join({"<body background=\"", name, "\">"}));
}

void TextLink(DocumentBuffer& document, std::string_view text, std::string_view target)
{
    document.AppendLine(join({"<a href=\"", target, "\">", text, "</a>"}));
}

// The target comes first here but second in TextLink. Both parameters are string views, so swapped
// arguments still compile.
void ImageLink(DocumentBuffer& document, std::string_view target, std::string_view picture)
{
    document.AppendLine(join({"<a href=\"", target, "\"><img src=\"", picture, "\"></a>"}));
}

void TableStart(DocumentBuffer& document, std::int32_t border, std::string_view width,
                std::string_view height)
{
    document.AppendLine(sizedTag("table", border, width, height));
}

void CellStart(DocumentBuffer& document, std::int32_t border, std::string_view width,
               std::string_view height)
{
    document.AppendLine(sizedTag("td", border, width, height));
}

void HeaderCellStart(DocumentBuffer& document, std::int32_t border, std::string_view width,
                     std::string_view height)
{
    document.AppendLine(sizedTag("th", border, width, height));
}

// The amount and delay share a type too: 6 and 85 give scrollamount=6 scrolldelay=85.
void Marquee(DocumentBuffer& document, std::int32_t amount, std::int32_t delay,
             std::string_view text)
{
    document.AppendLine(join({"<marquee scrollamount=", std::to_string(amount),
                              " scrolldelay=", std::to_string(delay), ">", text, "</marquee>"}));
}

} // namespace pagoro
