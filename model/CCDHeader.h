// The ordered FITS-style header cards of a gray document, with the
// document's changed flag. Values are held as text; numbers are written and
// read in the C locale whatever the user's locale is.
#pragma once

#include "ModelTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One header card.
struct Attribute_t {
    std::string keyword; // never empty in a list; matched exactly
    std::string value;   // never holds ", ', LF or CR
    std::string comment;
    AttributeType type = atUnknown;
};

class CCDHeader {
public:
    // Cards in list order. Each list owns its records: a copy made by Assign
    // holds records of its own, so a duplicated document can change its
    // dimension cards without touching the original's.
    std::vector<std::unique_ptr<Attribute_t>> cards;
    bool modified = false;

    CCDHeader();
    ~CCDHeader();
    CCDHeader(const CCDHeader&) = delete;
    CCDHeader& operator=(const CCDHeader&) = delete;

    // modified := the other's flag, cards := deep copies of the other's cards.
    void Assign(const CCDHeader& other);

    // A new record with the value cleaned, or null when the keyword is empty.
    static std::unique_ptr<Attribute_t> NewCard(std::string keyword, std::string value, std::string comment,
                                                AttributeType type);
    // The text without any double quote, single quote, LF or CR.
    static std::string CleanValue(std::string text);

    // Number to value text: "16", "-32", six significant digits for doubles
    // ("32768", "0.1", "1.23457e+06"), "1"/"0" for booleans.
    static std::string IntegerText(int value);
    static std::string RealText(double value);
    static std::string LogicalText(bool value);
    // Value text to number. ToInteger never fails (leading blanks, a sign,
    // digits up to the first other character; 0 without digits; saturates).
    // ToReal raises EConvertError for text that is not a number.
    static int ToInteger(const std::string& text);
    static double ToReal(const std::string& text);

    // Adding: appends at most one card, never looks for an existing one and
    // leaves `modified` alone; an empty keyword adds nothing.
    void Add(Attribute_t card);
    void AddInteger(std::string keyword, int value, std::string comment);
    void AddReal(std::string keyword, double value, std::string comment);
    void AddString(std::string keyword, std::string value, std::string comment);
    void AddLogical(std::string keyword, bool value, std::string comment);
    void AddComment(std::string text);

    // Rewrite every card with the keyword (and set `modified`), or append one
    // when none has it. Set operations keep the type of rewritten cards; the
    // comment always replaces the old one, even when empty.
    void Update(Attribute_t card);
    void SetInteger(std::string keyword, int value, std::string comment);
    void SetReal(std::string keyword, double value, std::string comment);
    void SetString(std::string keyword, std::string value, std::string comment);

    // Reading: the first card with the keyword, else the default.
    int GetInteger(std::string keyword, int def) const;
    double GetReal(std::string keyword, double def) const; // EConvertError on non-numbers
    std::string GetString(std::string keyword, std::string def) const;
    bool GetLogical(std::string keyword, bool def) const;
    std::string GetComment(std::string keyword, std::string def) const;

    // The first card with the keyword, or null.
    Attribute_t* Find(const std::string& keyword) const;

    // Taking out. Remove sets `modified` when a card left; RemoveCard sets it
    // for any non-null pointer. A card that leaves the list is not destroyed:
    // it stays valid, unchanged, as long as the list, so a window that still
    // points at it (the header window's selection) reads a live record.
    void Remove(std::string keyword);
    void RemoveCard(Attribute_t* card);

private:
    // Cards taken out of the list, kept until the list goes.
    std::vector<std::unique_ptr<Attribute_t>> removed_;
    void takeOut(const std::function<bool(const Attribute_t*)>& match, bool* any);

    // Rewrites value and comment of every card with the keyword (keeping
    // their types) and sets `modified`; false when no card has it.
    bool RewriteAll(const std::string& keyword, const std::string& text, const std::string& comment);

    void append(std::unique_ptr<Attribute_t> card);
};
