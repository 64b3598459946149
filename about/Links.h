#pragma once
// Where the About box's links go; the only place these addresses are written.
namespace shellforge::about {

inline constexpr wchar_t kWebSite[] = L"https://shellforge.example.org/";
inline constexpr wchar_t kEmailAddress[] = L"shellforge@example.org";

} // namespace shellforge::about
