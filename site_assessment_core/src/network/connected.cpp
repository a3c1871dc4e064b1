#include <algorithm>

#include "site_assessment_core/host_network.hpp"

namespace site_assessment {

bool is_connected(const HostNetwork& network) {
    return std::any_of(network.address_families.begin(), network.address_families.end(),
                       [&network](AddressFamily family) {
                           return std::find(network.route_families.begin(),
                                            network.route_families.end(),
                                            family) != network.route_families.end();
                       });
}

}  // namespace site_assessment
