// The widths of the integer parsers: for each result type its unsigned
// magnitude type, whether it is signed, and its largest value. Shared by
// the narrow parsers (strtol and its family) and the wide ones (wcstol).
#pragma once

namespace kelto::string {

template <typename T> struct integer_limits;
template <> struct integer_limits<long> {
    typedef unsigned long magnitude;
    static constexpr bool is_signed = true;
    static constexpr magnitude max = 0x7FFFFFFFul;
};
template <> struct integer_limits<unsigned long> {
    typedef unsigned long magnitude;
    static constexpr bool is_signed = false;
    static constexpr magnitude max = 0xFFFFFFFFul;
};
template <> struct integer_limits<long long> {
    typedef unsigned long long magnitude;
    static constexpr bool is_signed = true;
    static constexpr magnitude max = 0x7FFFFFFFFFFFFFFFull;
};
template <> struct integer_limits<unsigned long long> {
    typedef unsigned long long magnitude;
    static constexpr bool is_signed = false;
    static constexpr magnitude max = 0xFFFFFFFFFFFFFFFFull;
};

} // namespace kelto::string
