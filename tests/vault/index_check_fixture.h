#pragma once

// The index checks' fixture: a data folder of its own (VaultFixture) and
// both checks of its index at once.

#include "vault/index_check.h"
#include "vault_fixture.h"

namespace vault_test {

class IndexCheckTest : public VaultFixture {
 protected:
  IndexCheck both(IndexCheck& prepared) {
    const IndexCheck inspected = inspectIndexFile(native(plain));
    prepared = prepareIndexForLocking(native(plain));
    return inspected;
  }
};

}  // namespace vault_test
