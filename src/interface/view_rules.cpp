// SPDX-License-Identifier: MIT
#include "interface/view_rules.h"

#include "interface/view_logic.h"

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// One entry per person in the same order, so positions match the list. A person without a code
// gives an empty string and is not dropped.
QStringList codesOf(const QVariantList& people) {
    QStringList codes;
    for (const QVariant& person : people)
        codes.append(person.toMap().value(u"code"_s).toString());
    return codes;
}

// toInt gives 0 for an entry that is not a number, and 0 is the value the heart hints look for, so
// the list has to hold numbers only.
QList<int> numbersOf(const QVariantList& shortcuts) {
    QList<int> numbers;
    for (const QVariant& n : shortcuts)
        numbers.append(n.toInt());
    return numbers;
}

// value() on a map gives an invalid variant for a missing key; that and a null both become
// nullopt.
std::optional<QString> optionalText(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

// QML passes an empty map where the view functions expect nullopt.
std::optional<QVariantMap> optionalMeta(const QVariantMap& meta) {
    if (meta.isEmpty())
        return std::nullopt;
    return meta;
}

// Without a default case the compiler can warn when a Dot is added. Gray shares the return after
// the switch.
QString dotName(view::Dot dot) {
    switch (dot) {
    case view::Dot::Green:
        return u"green"_s;
    case view::Dot::Orange:
        return u"orange"_s;
    case view::Dot::Gray:
        break;
    }
    return u"gray"_s;
}

} // namespace

// The views look these keys up by name, so renaming one breaks them without a compile error.
QVariantMap ViewRules::pill(const QString& summary, int peopleCount) const {
    const view::Pill pill = view::connectionPill(summary, peopleCount);
    return {{u"dot"_s, dotName(pill.dot)}, {u"label"_s, pill.label}};
}

QString ViewRules::quickSendCode(const QString& hotkeyCode, const QVariantList& people) const {
    return view::quickSendCode(hotkeyCode, codesOf(people));
}

bool ViewRules::isTarget(const QVariantList& people, const QString& hotkeyCode,
                         const QString& code) const {
    return view::isTarget(codesOf(people), hotkeyCode, code);
}

QVariantMap ViewRules::badge(const QVariantList& people, const QString& code,
                             const QVariantList& shortcuts) const {
    // The code is first turned into its slot among the people, then the slot is checked against
    // the shortcuts. No badge becomes an empty map.
    const auto badge = view::badge(view::slot(codesOf(people), code), numbersOf(shortcuts));
    if (!badge)
        return {};
    return {{u"text"_s, badge->text}, {u"tooltip"_s, badge->tooltip}};
}

bool ViewRules::isActive(const QVariantMap& meta) const {
    return view::isActive(optionalMeta(meta));
}

QString ViewRules::presenceDot(bool online, bool active) const {
    return dotName(view::presenceDot(online, active));
}

// Only code and name are read from person. A missing name goes on as nullopt, which leaves the
// wording to the view function.
QString ViewRules::presenceLine(const QVariantMap& person, const QVariantMap& meta,
                                bool pushable) const {
    return view::presenceLine(person.value(u"code"_s).toString(),
                              optionalText(person.value(u"name"_s)), optionalMeta(meta), pushable);
}

bool ViewRules::joinEnabled(const QString& entry) const {
    return view::joinEnabled(entry);
}

QString ViewRules::addSection(int peopleCount, bool adding) const {
    // OpenAdding leaves the switch and shares the final return, as Gray does in dotName.
    switch (view::addSection(peopleCount, adding)) {
    case view::AddSection::OpenForFirst:
        return u"first"_s;
    case view::AddSection::Collapsed:
        return u"collapsed"_s;
    case view::AddSection::OpenAdding:
        break;
    }
    return u"adding"_s;
}

QString ViewRules::initials(const QVariant& name) const {
    return view::initials(optionalText(name));
}

QString ViewRules::heartCaption(const QString& target, const QString& displayName) const {
    return view::heartCaption(target, displayName);
}

QString ViewRules::heartHint(bool hasTrackpad, const QVariantList& shortcuts) const {
    // Only the presence of 0 among the shortcuts counts here; the other numbers do not change the
    // hint.
    return view::heartHint(hasTrackpad, numbersOf(shortcuts).contains(0));
}

QString ViewRules::heartHintTooltip(const QVariantList& shortcuts) const {
    return view::heartHintTooltip(numbersOf(shortcuts).contains(0));
}

QVariantMap ViewRules::statusLine(const QString& last, int pendingCount,
                                  bool touchMonitoring) const {
    const auto line = view::statusLine(last, pendingCount, touchMonitoring);
    if (!line)
        return {};
    // An icon other than Hand reaches the views as "twinkle".
    return {{u"icon"_s, line->icon == view::StatusIcon::Hand ? u"hand"_s : u"twinkle"_s},
            {u"text"_s, line->text}};
}

} // namespace thrumlet
