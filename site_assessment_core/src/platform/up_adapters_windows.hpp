#pragma once

#include <winsock2.h>
// After winsock2.h, which must come first.
#include <iphlpapi.h>

#include <vector>

namespace site_assessment {

// The network adapters that are up, loopback left out, as Windows lists them
// for one address family (or AF_UNSPEC) with the given GAA_FLAG_* flags.
// Empty when Windows cannot list them.
class UpAdapters {
  public:
    UpAdapters(ULONG family, ULONG flags);
    const std::vector<const IP_ADAPTER_ADDRESSES*>& list() const { return up_; }

  private:
    std::vector<unsigned char> buffer_;
    std::vector<const IP_ADAPTER_ADDRESSES*> up_;
};

}  // namespace site_assessment
