/*
 * Fixes the rules by which addresses are matched to domains, found in free text, cleaned as a list
 * and grouped by domain. The same reading of a domain entry, with its subdomains and dot suffixes,
 * appears in the extraction filter and in the removal list of the cleaner. Extraction and packing
 * hand back string views, which the helpers copy into strings before comparing. The cleaning and
 * packing tests also check the totals, which tell why each line or address went where it did.
 */
#include "million_lines/clean.hpp"
#include "million_lines/domain_match.hpp"
#include "million_lines/email_scan.hpp"
#include "million_lines/pack.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ml = gwpp::million_lines;

namespace {

// Copies the views into strings, so that they compare with string vectors and no longer depend on
// the text they point to.
std::vector<std::string> owned(const std::vector<std::string_view>& views) {
    return {views.begin(), views.end()};
}

std::vector<std::string> emails(const std::string& text, const std::string& filter = "",
                                bool deduplicate = false) {
    return owned(ml::find_emails(text, filter, deduplicate));
}

} // namespace

TEST(DomainMatches, EntriesSelectADomainItsSubdomainsOrADotSuffix) {
    struct Case {
        const char* domain;
        const char* entry;
        bool selects;
    };
    // Surrounding white space (the no-break space too), leading at signs and case in an entry do
    // not count. A suffix must begin at a dot, which rules out badexample.com, and an entry with
    // its own leading dot leaves out the bare domain. Blank entries select nothing. An entry of at
    // signs alone leaves no text to compare: it selects an empty domain or one ending in a dot,
    // but not example.com.
    const Case cases[] = {
        {"example.com", "example.com", true},
        {"mail.example.com", "example.com", true},
        {"badexample.com", "example.com", false},
        {"example.com", "@@Example.COM", true},
        {"example.com", " \texample.com\u00a0", true},
        {"mail.example.com", ".example.com", true},
        {"example.com", ".example.com", false},
        {"example.co.uk", ".uk", true},
        {"example.com", "", false},
        {"example.com", "   ", false},
        {"example.com", "@", false},
        {"example.", "@@", true},
        {"", "@", true},
        {"example.com", "com", true},
        {"example.com", "xample.com", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ml::domain_matches(c.domain, c.entry), c.selects)
            << c.domain << " / \"" << c.entry << '"';
}

TEST(ExtractEmails, PatternFindsAddressesInFreeText) {
    EXPECT_EQ(emails("Write to Ann.Lee+x@Mail.Example.COM, or bob@ex-ample.org."),
              (std::vector<std::string>{"Ann.Lee+x@Mail.Example.COM", "bob@ex-ample.org"}));
    // Greedy domain, then the longest ending of letters that still leaves a dot before it.
    EXPECT_EQ(emails("a@b.com.x a@b.c x@@y.com q@host"), std::vector<std::string>{"a@b.com"});
    // Neither here@ nor @there.com has text on both sides of its at sign.
    EXPECT_EQ(emails("no addresses\r\nhere@\n@there.com\n"), std::vector<std::string>{});
    EXPECT_EQ(emails(""), std::vector<std::string>{});
    EXPECT_EQ(emails("a@b.cd\r\ne@f.gh"), (std::vector<std::string>{"a@b.cd", "e@f.gh"}));
    // Caseless letters fold as Unicode does: the Kelvin sign and the long s count as k and s.
    EXPECT_EQ(emails("\u212a@b.io x@y.\u017fe"),
              (std::vector<std::string>{"\u212a@b.io", "x@y.\u017fe"}));
}

TEST(ExtractEmails, FilterModes) {
    // The first address comes twice, so each expected list also shows that repeats stay when
    // deduplication is off.
    const std::string text = "ann@example.com bob@mail.example.com cy@badexample.com "
                             "ANN@other.org anne@example.com ann@example.com";
    struct Case {
        const char* name;
        const char* filter;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"no filter",
         "",
         {"ann@example.com", "bob@mail.example.com", "cy@badexample.com", "ANN@other.org",
          "anne@example.com", "ann@example.com"}},
        {"domain with subdomains",
         " Example.com ",
         {"ann@example.com", "bob@mail.example.com", "anne@example.com", "ann@example.com"}},
        {"domain with at signs",
         "@@example.com",
         {"ann@example.com", "bob@mail.example.com", "anne@example.com", "ann@example.com"}},
        {"dot suffix", ".example.com", {"bob@mail.example.com"}},
        {"local part in any case", "Ann@", {"ann@example.com", "ANN@other.org", "ann@example.com"}},
        {"local part with several at signs",
         "ann@@",
         {"ann@example.com", "ANN@other.org", "ann@example.com"}},
        {"a lone at sign", "@", {}},
        {"a whole address", "ann@example.com", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(emails(text, c.filter), c.found) << c.name;
    // Repeats are recognised without regard to case, and the first spelling is the one returned.
    EXPECT_EQ(emails("a@x.io A@X.IO b@x.io a@x.io", "", true),
              (std::vector<std::string>{"a@x.io", "b@x.io"}));
}

TEST(CleanEmails, DefaultsTrimDropBlanksAndRepeatsThenSort) {
    // After the text come the switch for dropping repeats, the domains to remove and the switch
    // for sorting.
    ml::CleanedList out = ml::clean_email_list(
        "zed@example.com\n  ZED@Example.com \n\nann@example.com", true, {}, true);
    EXPECT_EQ(out.text, "ann@example.com\nzed@example.com");
    // Four lines go in, the blank one and one repeat are dropped, and two remain. The blank is in
    // neither removal count, so the counts need not add up to the total.
    EXPECT_EQ(out.total_before, 4u);
    EXPECT_EQ(out.total_after, 2u);
    EXPECT_EQ(out.duplicates_removed, 1u);
    EXPECT_EQ(out.domain_removed, 0u);
}

TEST(CleanEmails, RemovesDomainsBeforeCountingRepeats) {
    const std::vector<std::string> remove{"  @Example.COM", "", ".org", "  "};
    ml::CleanedList out = ml::clean_email_list(
        "a@example.com\nb@mail.example.com\nc@badexample.com\na@example.com\nd@org\ne@x.org\n"
        "not an address\nf@other.net\n",
        true, remove, false);
    EXPECT_EQ(out.text, "c@badexample.com\nd@org\nnot an address\nf@other.net");
    EXPECT_EQ(out.domain_removed, 4u);
    EXPECT_EQ(out.duplicates_removed, 0u);
    EXPECT_EQ(out.total_before, 9u);
    EXPECT_EQ(out.total_after, 4u);
}

TEST(CleanEmails, KeepsOrderWithoutSortAndAnswersCrLf) {
    ml::CleanedList out = ml::clean_email_list("b@x.io\r\na@x.io\nb@x.io", false, {}, false);
    // A single CR LF in the input makes every separator of the answer CR LF.
    EXPECT_EQ(out.text, "b@x.io\r\na@x.io\r\nb@x.io");
    EXPECT_EQ(out.duplicates_removed, 0u);
}

namespace {

std::vector<std::string> labels(const ml::PackedAddresses& packed) {
    std::vector<std::string> out;
    for (const auto& group : packed.groups)
        out.push_back(group.label);
    return out;
}

} // namespace

TEST(PackDomains, ZeroMinimumMakesEveryDomainAGroup) {
    ml::PackedAddresses packed = ml::pack_addresses("a@b.io c@d.io A@B.IO", 0);
    EXPECT_EQ(labels(packed), (std::vector<std::string>{"@b.io", "@d.io"}));
    EXPECT_TRUE(packed.other.empty());
    EXPECT_EQ(packed.total_emails, 2u);
}

TEST(PackDomains, ProviderGroupFormsAtItsMinimum) {
    // Four of these addresses belong to the provider group, whatever their country ending.
    // livex.com does not, because only its first letters agree. The addresses stand in reverse
    // order to show that the results are sorted.
    const std::string text = "z@hotmail.com y@outlook.co.uk x@live.fr w@livex.com v@msn.com.au";
    ml::PackedAddresses two = ml::pack_addresses(text, 2);
    ASSERT_EQ(labels(two), (std::vector<std::string>{std::string(ml::provider_group_label)}));
    EXPECT_EQ(owned(two.groups[0].emails),
              (std::vector<std::string>{"v@msn.com.au", "x@live.fr", "y@outlook.co.uk",
                                        "z@hotmail.com"}));
    EXPECT_EQ(owned(two.other), std::vector<std::string>{"w@livex.com"});

    // The four provider addresses miss a minimum of 5, so they join the other list and are sorted
    // together with the rest.
    ml::PackedAddresses five = ml::pack_addresses(text, 5);
    EXPECT_TRUE(five.groups.empty());
    EXPECT_EQ(owned(five.other),
              (std::vector<std::string>{"v@msn.com.au", "w@livex.com", "x@live.fr",
                                        "y@outlook.co.uk", "z@hotmail.com"}));
}

TEST(PackDomains, GroupsBySizeThenLabelWithTheProviderAmongThem) {
    const std::string text = "a@hotmail.com b@live.com c@zz.io d@zz.io e@aa.io f@aa.io "
                             "g@big.io h@big.io i@big.io j@small.io";
    ml::PackedAddresses packed = ml::pack_addresses(text, 2);
    EXPECT_EQ(labels(packed), (std::vector<std::string>{"@big.io", "@aa.io", "@zz.io",
                                                        std::string(ml::provider_group_label)}));
    EXPECT_EQ(owned(packed.other), std::vector<std::string>{"j@small.io"});
    EXPECT_EQ(packed.total_emails, 10u);
}
