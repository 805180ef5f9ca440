#pragma once

#include <QString>

namespace osmira {

// What a find looks for: a column, how to compare, and the value. The value is only ever bound as a
// parameter, so quotes and other characters in it are just characters.
struct Criterion {
    enum class Op {
        Equal, // the whole text, ASCII letter case ignored
        Like   // a pattern: * ? # [list] [!list] [a-z], ASCII letter case ignored
    };

    QString column;
    Op op = Op::Equal;
    QString value;

    static Criterion equal(const QString& column, const QString& value) { return {column, Op::Equal, value}; }
    static Criterion like(const QString& column, const QString& value) { return {column, Op::Like, value}; }
};

// True when value fits the pattern (the "like" comparison). Never fails: an unclosed "[" is an
// ordinary character.
bool likeMatch(const QString& pattern, const QString& value);

// True when the pattern holds a character with a pattern meaning; a pattern without any compares
// exactly as equality does.
bool hasWildcards(const QString& pattern);

} // namespace osmira
