/*
 * Checks how a release page becomes an offer to update, from the bottom up: version numbers first,
 * then the cleaning of text, then the articles of a page, and last whole checks against a local
 * HTTPS server. The server is shared by the tests, which publish pages under scenario names and
 * then ask for settings that point at them. check_for_update also stores what it found, while
 * check_releases only returns it.
 */
#include "updates/release_check.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "updates/support/update_fixture.h"

namespace bq::updates {
namespace {

using testing::UpdateServer;

TEST(ParseVersion, AcceptsThreeNumbersAndAnOptionalBuild) {
  struct Case {
    const char* text;
    std::optional<VersionKey> key;
  };
  // Surrounding Unicode spaces and leading zeros are accepted, and a missing build counts as 0.
  // One extra plus sign is tolerated, two are not. 4294967295 is the largest 32-bit value, so
  // 4294967296 is refused instead of wrapping to 0.
  const Case cases[] = {
      {"1.2.3", VersionKey{1, 2, 3, 0}},
      {"  1.2.3\t", VersionKey{1, 2, 3, 0}},
      {"\u00a01.2.3\u3000", VersionKey{1, 2, 3, 0}},
      {"01.2.3", VersionKey{1, 2, 3, 0}},
      {"1.2.3+7", VersionKey{1, 2, 3, 7}},
      {"1.2.3++7", VersionKey{1, 2, 3, 7}},
      {"4294967295.0.0+4294967295", VersionKey{4294967295u, 0, 0, 4294967295u}},
      {"4294967296.0.0", std::nullopt},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"v1.2.3", std::nullopt},
      {"1.2.3-beta", std::nullopt},
      {"1.2.3+", std::nullopt},
      {"1.2.3+x", std::nullopt},
      {"1.2.3+++7", std::nullopt},
      {"1. 2.3", std::nullopt},
      {"1..3", std::nullopt},
      {"-1.2.3", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.key) << c.text;
  // Parts compare as numbers: 10 is above 9, although as text "1.10.0" sorts before "1.9.2".
  EXPECT_GT(*parse_version("1.10.0"), *parse_version("1.9.2"));
}

TEST(CleanReleaseText, RemovesTagsDecodesEntitiesAndCollapsesSpace) {
  struct Case {
    const char* inner;
    const char* text;
  };
  // The order of steps shows in these cases. Tags go before entities are decoded, so "&lt;b&gt;"
  // survives as visible text, and spaces collapse last, so decoded "&nbsp;" is trimmed too.
  // Decoding happens once, which turns "&amp;lt;" into "&lt;" and no further. Surrogates and
  // numbers above 1114111 (0x10FFFF) stay as written, as do unknown or differently cased names.
  const Case cases[] = {
      {"Faster <b>search</b>", "Faster search"},
      {"line<br>break", "linebreak"},
      {"a <span\nclass=x>b</span>", "a b"},
      {"  many \n\t spaces\u00a0here\u2003 ", "many spaces here"},
      {"&lt;b&gt;bold&lt;/b&gt;", "<b>bold</b>"},
      {"&amp;lt;", "&lt;"},
      {"&nbsp;&nbsp;x", "x"},
      {"&copy; &reg; &trade; &times; &hellip; &ndash; &mdash;", "\u00a9 \u00ae \u2122 \u00d7 \u2026 \u2013 \u2014"},
      {"&lsquo;&rsquo;&ldquo;&rdquo;&larr;&rarr;&quot;&apos;", "\u2018\u2019\u201c\u201d\u2190\u2192\"'"},
      {"&#65;&#x42;&#X43;", "ABC"},
      {"&#xD800; &#1114112; &#99999999999;", "&#xD800; &#1114112; &#99999999999;"},
      {"&AMP; &Lt; &unknown;", "&AMP; &Lt; &unknown;"},
      {"<i></i>&nbsp;", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_release_text(c.inner), c.text) << c.inner;
  // Kept out of the table because a C string would end at the NUL; the explicit length 3 keeps it
  // in the expected text.
  EXPECT_EQ(clean_release_text("a&#0;b"), std::string("a\0b", 3));
}

TEST(ParseReleaseNotes, ReadsArticlesOfTheExpectedShapeOnly) {
  // Only the first and last articles fit. The others have a "v" before the number, an entity
  // inside the version, a paragraph before the heading, or a longer tag name that merely begins
  // with "article". In the first, the item that is blank after cleaning is dropped; in the last,
  // the datetime is kept undecoded and having no items is allowed.
  std::string page =
      "<html><article class=r>\n <h2> 1.4.0 </h2>\n<time datetime=\"2026-12-16\">Dec</time>"
      "<ul><li>One</li><li> <b></b> </li><li>Two &amp; three</li></ul></article>"
      "<article><h2>v1.5.0</h2><time datetime=\"x\"></time><li>skipped</li></article>"
      "<article><h2>1.&#50;.0</h2><time datetime=\"x\"></time></article>"
      "<article><p>no</p><h2>1.6.0</h2><time datetime=\"x\"></time></article>"
      "<articleé><h2>1.7.0</h2><time datetime=\"x\"></time></articleé></article>"
      "<article><h2>1.3.0+2</h2><time class=t datetime=\"&amp;\">t</time><p>nothing listed</p></article>";
  auto notes = parse_release_notes(page);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], (ReleaseNote{"1.4.0", "2026-12-16", {"One", "Two & three"}}));
  EXPECT_EQ(notes[1], (ReleaseNote{"1.3.0+2", "&amp;", {}}));
  EXPECT_TRUE(parse_release_notes("").empty());
}

// Builds a minimal article that the parser accepts. The default item marks articles whose text
// doesn't matter to the test.
std::string article(std::string_view version, std::string_view item = "Item") {
  return "<article><h2>" + std::string(version) + "</h2><time datetime=\"2026-01-01\"></time><ul><li>" +
         std::string(item) + "</li></ul></article>\n";
}

TEST(CheckReleases, OffersNewerReleasesNewestFirstAndStoresThem) {
  bq::testing::TempFolder folder;
  auto& server = UpdateServer::get();
  // The running version is 1.2.3, so 1.2.3 and 1.2.3+0 are equal to it and not offered, while
  // 1.2.3+1 is newer by its build. That version appears twice to show that equal versions keep the
  // order of the page.
  server.put("offers/whats-new.html", article("1.2.3") + article("1.2.3+1", "first") + article("1.10.0") +
                                          article("1.9.2") + article("1.2.3+1", "second") + article("1.2.3+0"));
  Updates updates;
  auto info = check_for_update(updates, server.settings("offers"), "light");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->current, "1.2.3");
  EXPECT_EQ(info->latest, "1.10.0");
  std::vector<std::string> order;
  for (const auto& note : info->notes)
    order.push_back(note.version + (note.items[0] == "Item" ? "" : ":" + note.items[0]));
  EXPECT_EQ(order, (std::vector<std::string>{"1.10.0", "1.9.2", "1.2.3+1:first", "1.2.3+1:second"}));
  std::optional<WhatsNew> stored;
  // Copied out so that the checks below run outside the access to the slot.
  updates.checked.with([&](auto& slot) { stored = slot; });
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->theme, "light");
  EXPECT_EQ(stored->update, *info);
  auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  // The server notes the path and the user agent, separated by a tab, and the agent carries the
  // running version.
  EXPECT_EQ(requests.back(), "/offers/whats-new.html\tBrightquill/1.2.3");

  // Nothing newer later: the stored result stays; a pre-release running version offers nothing.
  server.put("older/whats-new.html", article("1.0.0"));
  auto none = check_for_update(updates, server.settings("older"), "dark");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->latest, std::nullopt);
  updates.checked.with([&](auto& slot) { EXPECT_EQ(slot->theme, "light"); });
  // "1.2.3-beta" does not parse as a version, so there is nothing to compare with, and even 1.10.0
  // is not offered.
  auto pre = check_releases(server.settings("offers", "1.2.3-beta"));
  ASSERT_TRUE(pre);
  EXPECT_EQ(pre->latest, std::nullopt);
  EXPECT_TRUE(pre->notes.empty());
}

TEST(CheckReleases, FailuresGiveTheirSentences) {
  bq::testing::TempFolder folder;
  auto& server = UpdateServer::get();
  // 4194304 bytes is 4 MiB, the largest page accepted. The edge page is padded to exactly that
  // size and the over page is one byte longer.
  std::string cap(4194304, 'x');
  server.put("edge/whats-new.html", article("9.0.0") + cap.substr(0, cap.size() - article("9.0.0").size()));
  server.put("over/whats-new.html", cap + "y");
  // The bytes FF and FE never occur in UTF-8, so a valid article before them does not save the
  // page.
  server.put("bad/whats-new.html", article("9.0.0") + "\xff\xfe");
  server.put("slow/whats-new.html", article("9.0.0") + std::string(1000, 'x'));

  auto edge = check_releases(server.settings("edge"));
  ASSERT_TRUE(edge) << edge.error();
  EXPECT_EQ(edge->latest, "9.0.0");

  struct Case {
    std::string scenario;
    std::string starts;
  };
  // Only the start of each message is compared, leaving room for details that follow it.
  const Case cases[] = {
      {"status-404", "Could not reach 127.0.0.1: The requested URL returned error: 404"},
      {"status-503", "Could not reach 127.0.0.1: The requested URL returned error: 503"},
      {"over", "Could not read 127.0.0.1's list of releases: "},
      {"bad", "Could not read 127.0.0.1's list of releases: invalid utf-8"},
      {"redirect-http/offers", "Could not reach 127.0.0.1: "},
  };
  for (const auto& c : cases) {
    auto failed = check_releases(server.settings(c.scenario));
    ASSERT_FALSE(failed) << c.scenario;
    EXPECT_TRUE(failed.error().starts_with(c.starts)) << c.scenario << ": " << failed.error();
  }

  // A shorter limit lets the stalled cases end quickly. The message still says 30 seconds, so that
  // number does not follow the limit given here.
  CheckLimits quick{1500, 4194304};
  auto silent = check_releases(server.settings("stall-headers/slow"), quick);
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error(), "127.0.0.1 didn't answer within 30 seconds. Try again later.");
  // Stalling after the headers counts as a failed read, not as a missing answer, and gets the
  // other sentence.
  auto stalled = check_releases(server.settings("stall-body/slow"), quick);
  ASSERT_FALSE(stalled);
  EXPECT_TRUE(stalled.error().starts_with("Could not read 127.0.0.1's list of releases: ")) << stalled.error();

  // Port 1 normally has no listener, so the connection fails at once.
  auto refused = check_releases(UpdateSettings{"x", "1.0.0", "https://127.0.0.1:1/", "", ""});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Could not reach 127.0.0.1: ")) << refused.error();

  // A followed HTTPS redirect is fine.
  server.put("offers2/whats-new.html", article("2.0.0"));
  // Counterpart of the redirect-http case above, which must fail: a redirect is followed as long
  // as it stays on HTTPS.
  auto moved = check_releases(server.settings("redirect/offers2"));
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->latest, "2.0.0");
}

}  // namespace
}  // namespace bq::updates
