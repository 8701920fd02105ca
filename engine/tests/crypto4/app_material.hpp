#pragma once
// Throwaway application key material for the whole test program, made on first use.

#include "../vault_keys/key_material_fixture.hpp"

namespace gwpp::testing {

inline void ensure_app_key_material() {
    static TempFolder folder;
    static const bool made = (use_fresh_key_material(folder), true);
    (void)made;
}

} // namespace gwpp::testing
