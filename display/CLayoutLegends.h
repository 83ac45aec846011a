#pragma once

#include <map>
#include <string>
#include <string_view>

/// The legends that the keyboard layout in use prints on the PC keys, by virtual-key code (the
/// place of the key), as UTF-8 text; the Japanese layout's until another layout is told.
class CLayoutLegends {
public:
    /// The legends of the Japanese layout.
    CLayoutLegends();
    /// No legend on any key.
    static CLayoutLegends Empty();

    /// The legend printed on the key at a place; empty where the layout prints nothing.
    std::string_view Legend(unsigned nVirtKey) const;
    /// Replaces the legend of a place; an empty text takes it away.
    void Set(unsigned nVirtKey, std::string text);

    bool operator==(const CLayoutLegends&) const = default;

private:
    struct NoLegends {};
    explicit CLayoutLegends(NoLegends) {}

    std::map<unsigned, std::string> m_legends;
};
