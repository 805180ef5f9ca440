#pragma once

#include <QString>

namespace osmira {

// What a find looks for: a column, how to compare, and the value. The value is only ever bound as a
// parameter, so quotes and other characters in it are just characters.
struct Criterion {
    enum class Op {
        Equal, // the whole text, letter case ignored
        Like   // a pattern: * ? # [list] [!list] [a-z], letter case ignored
    };

    QString column;
    Op op = Op::Equal;
    QString value;

    static Criterion equal(const QString& column, const QString& value) { return {column, Op::Equal, value}; }
    static Criterion like(const QString& column, const QString& value) { return {column, Op::Like, value}; }
};

// True when value fits the pattern (the "like" comparison), letter case ignored for every alphabet
// (Unicode simple case folding). Never fails: an unclosed "[" is an ordinary character.
bool likeMatch(const QString& pattern, const QString& value);

// True when the pattern holds a character with a pattern meaning; a pattern without any compares
// exactly as equality does.
bool hasWildcards(const QString& pattern);

// The letter-case fold every comparison uses: A-Z to a-z, and Unicode simple case folding beyond ASCII
// (É to é, Σ and ς to σ, Ｍ to ｍ), one UTF-16 unit at a time.
QChar foldLetterCase(QChar c);

// A whole text through that fold: two member numbers, barcodes or names are the same for the shop exactly
// when their folded texts are equal. The engines fold with it (the server's index is built from it), and the
// owner's tool keys members and checks imported names and keys by it, so all agree on who is one member.
QString foldedText(QStringView value);

// True when the value holds a letter outside ASCII that has a case (é, Σ, Ｍ). The file's indexes fold
// only A-Z, so such a value cannot be looked up through them.
bool hasCasedLetterBeyondAscii(const QString& value);

// A pattern that matches exactly the value, letter case ignored: its pattern characters are put in
// brackets ("A*1" -> "A[*]1").
QString literalPattern(const QString& value);

} // namespace osmira
