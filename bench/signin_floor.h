#pragma once
// The floor of the sign-in benchmark: a minimal client written on libcurl and Expat alone that
// sends the requests of one sign-in (profile, contacts, all galleries, each authorised friend's
// and then the account's own photo list with its descriptions, the subscribed galleries and each
// one's photo list with its descriptions) over kept-alive connections, parses every reply and
// stores nothing (but the contacts, when asked). The photo lists are spread over `connections`
// threads, one connection each; the other requests go one after another over the first. Failures
// throw std::runtime_error.
#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct SigninFloorTarget {
    std::string service_url;    // "https://127.0.0.1:<port>/lumivale"
    std::string ca_file;        // the certificate authority the service's certificate comes from
    std::string uid;            // the signing-in account
    std::string authorization;  // the "Authorization" header's value
};

// One contact of the contacts reply: its uid and its status as the client stores it (authorized
// 1, nonauthorized 2, invited 3, notinlist 4 or any other).
struct Contact {
    std::string uid;
    int status = 0;
};
inline constexpr int AuthorizedContact = 1;

// Runs one sign-in's requests; returns how many were sent. Given `contacts`, the contacts reply's
// every contact is kept there (the authorised ones are the friends whose photo lists it reads).
std::size_t RunSigninFloor(const SigninFloorTarget& target, std::size_t connections,
                           std::vector<Contact>* contacts = nullptr);

// The floor of reading one account's photos (as `lumivale-cli photos` and the sign-in do): its
// photo list and then the descriptions of all its photos, over one connection, each reply parsed
// with Expat into plain values (a photo's guid, owner and attributes, then its description), the
// description reply's photos found through a hash index of the guids (the first of each guid).
// Returns the photos read; a description of a guid the list lacks throws.
std::size_t RunListingFloor(const SigninFloorTarget& target, const std::string& uid);

// The floor of the photo lists of one sign-in kept together, as a sign-in keeps its photos: each
// owner's list read as RunListingFloor reads it, one after another over one connection, and all
// their photos' values held to the end. Returns the photos held.
std::size_t RunListingsFloor(const SigninFloorTarget& target, const std::vector<std::string>& uids);

}  // namespace bench
