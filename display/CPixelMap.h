#pragma once

/// Nearest-neighbour map of a line of source pixels onto a line of target pixels: source pixel s
/// covers the target pixels [Start(s), Start(s + 1)), so every target pixel takes one source
/// pixel's colour and none is mixed. A whole ratio gives every source pixel the same width.
class CPixelMap {
public:
    /// Both lengths at least 1.
    CPixelMap(int source, int target);

    int Source() const { return m_nSource; }
    int Target() const { return m_nTarget; }
    /// The first target pixel of source pixel s (0 to Source(); Source() gives Target()).
    int Start(int s) const;
    /// The source pixel that target pixel t shows, for any t from 0 to Target() - 1; clamped to
    /// the line outside it.
    int SourceOf(int t) const;

private:
    int m_nSource;
    int m_nTarget;
};
