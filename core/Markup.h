// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DocumentBuffer.h"

#include <cstdint>
#include <string_view>

// Every piece of HTML the program writes. Values are written byte for byte, never escaped;
// integers in plain decimal. Each command appends its piece to the end of a buffer and may throw
// BufferFull, except the raw tags, which never fail.
namespace pagoro {

enum class TextStyle { Normal, LargeHeading, SmallHeading };

void HeadSkeleton(DocumentBuffer& document, std::string_view title);
void FootSkeleton(DocumentBuffer& document);

void LineBreakTag(DocumentBuffer& document);
void ParagraphTag(DocumentBuffer& document);
void RuleTag(DocumentBuffer& document);
void CellEnd(DocumentBuffer& document);
void HeaderCellEnd(DocumentBuffer& document);
void RowStart(DocumentBuffer& document);
void RowEnd(DocumentBuffer& document);

void StyledText(DocumentBuffer& document, TextStyle style, std::string_view text);
void Emphasis(DocumentBuffer& composed, bool bold, std::string_view text);

void ImageTag(DocumentBuffer& buffer, std::string_view name);
void BackgroundTag(DocumentBuffer& document, std::string_view name);
void TextLink(DocumentBuffer& document, std::string_view text, std::string_view target);
void ImageLink(DocumentBuffer& document, std::string_view target, std::string_view picture);

void TableStart(DocumentBuffer& document, std::int32_t border, std::string_view width,
                std::string_view height);
void CellStart(DocumentBuffer& document, std::int32_t border, std::string_view width,
               std::string_view height);
void HeaderCellStart(DocumentBuffer& document, std::int32_t border, std::string_view width,
                     std::string_view height);
void Marquee(DocumentBuffer& document, std::int32_t amount, std::int32_t delay,
             std::string_view text);

} // namespace pagoro
