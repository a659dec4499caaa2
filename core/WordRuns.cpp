// SPDX-License-Identifier: GPL-3.0-or-later
#include "WordRuns.h"

namespace pagoro {

namespace {

enum class State {
    Text,
    Entity,
    TagName,
    InTag,
    AttributeName,
    AfterEquals,
    BareValue,
    Quoted,
    Comment
};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A '<' starts markup only where a tag, an end tag, a declaration or a comment can begin, so that
// "a < b" in a script stays text.
bool opensMarkup(std::string_view text, std::size_t at)
{
    if (at + 1 >= text.size())
        return false;
    const char next = text[at + 1];
    return isLetter(next) || next == '/' || next == '!' || next == '?';
}

bool opensEntity(std::string_view text, std::size_t at)
{
    return at + 1 < text.size() && (isLetter(text[at + 1]) || text[at + 1] == '#');
}

} // namespace

void SplitIntoWordRuns(std::string_view text, bool otherWord, unsigned char* parts)
{
    State state = State::Text;
    char quote = 0;
    int commentOpening = 0; // bytes of "<!--" still to come
    int dashes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        MarkupPart part = MarkupPart::Tag;
        switch (state) {
        case State::Entity:
            if (isLetter(c) || isDigit(c) || c == '#') {
                part = MarkupPart::Entity;
                break;
            }
            state = State::Text;
            if (c == ';') {
                part = MarkupPart::Entity;
                break;
            }
            [[fallthrough]];
        case State::Text:
            part = MarkupPart::Text;
            if (c == '<' && text.substr(i, 4) == "<!--") {
                state = State::Comment, part = MarkupPart::Comment;
                commentOpening = 3, dashes = 0;
            } else if (c == '<' && opensMarkup(text, i)) {
                state = State::TagName, part = MarkupPart::Tag;
            } else if (c == '&' && opensEntity(text, i)) {
                state = State::Entity, part = MarkupPart::Entity;
            }
            break;
        case State::Comment:
            part = MarkupPart::Comment;
            if (commentOpening > 0)
                --commentOpening;
            else if (c == '>' && dashes >= 2)
                state = State::Text;
            else
                dashes = c == '-' ? dashes + 1 : 0;
            break;
        case State::Quoted:
            part = MarkupPart::Value;
            if (c == quote)
                state = State::InTag;
            break;
        case State::AfterEquals:
            if (c == '"' || c == '\'') {
                state = State::Quoted, quote = c, part = MarkupPart::Value;
                break;
            }
            if (isBlank(c))
                break;
            state = State::BareValue;
            [[fallthrough]];
        case State::BareValue:
            if (!isBlank(c) && c != '>') {
                part = MarkupPart::Value;
                break;
            }
            state = State::InTag;
            [[fallthrough]];
        case State::TagName:
        case State::AttributeName:
        case State::InTag:
            if (c == '>')
                state = State::Text;
            else if (state == State::TagName && !isBlank(c))
                break;
            else if (c == '=' && state != State::TagName)
                state = State::AfterEquals;
            else if (c == '"' || c == '\'')
                state = State::Quoted, quote = c, part = MarkupPart::Value;
            else if (isBlank(c) || c == '/')
                state = State::InTag;
            else
                state = State::AttributeName, part = MarkupPart::Attribute;
            break;
        }
        parts[i] = static_cast<unsigned char>(part) | (otherWord ? kOtherWord : 0);
        otherWord = NextIsOtherWord(parts[i], c);
    }
}

} // namespace pagoro
