// Which generation of the tool this build is. The first generation speaks the
// older protocol revision and option set; its schema library defines
// VESK_GEN1 for everything built on it.
//
// Everywhere else a difference between the generations is written against
// kFirstGeneration (if constexpr or a plain conditional, so both branches
// compile in both builds), behind raiseFailure/raiseCallFailure, or in a
// file of cpp/gen1/ that takes the place of its namesake. Only declarations
// of messages or methods that exist in one revision test the macro itself.
#pragma once

#ifdef VESK_GEN1
inline constexpr bool kFirstGeneration = true;
#else
inline constexpr bool kFirstGeneration = false;
#endif
