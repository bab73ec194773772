// Matching throughput over realistic window titles and URLs, with the 298 seed keywords and with
// 20,000 keywords, and the build time of the automata for 20,000 keywords.
//
// The texts are those of a small generated year of use (the same generator as the re-matching
// benchmark), so they carry keywords in the places and letter cases a tracker sees.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "base/migrations.hpp"
#include "gen/year_of_data.hpp"
#include "matcher/matcher.hpp"

namespace {

using namespace ostrel;

struct Corpus {
  std::vector<std::string> titles, urls, names, bundles;
  size_t title_bytes = 0, url_bytes = 0;
  matcher::MatcherParts seed;
  std::vector<std::string> seed_keys;
};

const Corpus& corpus() {
  static Corpus c = [] {
    Corpus r;
    auto conn = migrations::open_migrated_in_memory();
    bench::YearOfDataOptions o;
    o.triggers = 50'000;
    o.keyword_links = 40'000;
    o.focus_marks = 5'000;
    o.uncategorized = 10'000;
    o.days = 20;
    bench::generate_year_of_data(conn, o);
    auto st = conn.prepare("SELECT title, url, executable_name, bundle_identifier FROM triggers ORDER BY id");
    while (st.step()) {
      r.titles.push_back(st.column_optional_text(0).value_or(""));
      if (auto u = st.column_optional_text(1)) r.urls.push_back(*u);
      r.names.push_back(st.column_optional_text(2).value_or(""));
      r.bundles.push_back(st.column_optional_text(3).value_or(""));
    }
    for (const auto& t : r.titles) r.title_bytes += t.size();
    for (const auto& u : r.urls) r.url_bytes += u.size();
    r.seed = matcher::load_matcher(conn);
    for (const auto& [key, entry] : r.seed.keyword_map) r.seed_keys.push_back(key);
    return r;
  }();
  return c;
}

// 20,000 keywords: the seed keys, then made-up words, two-word names and domain names.
std::vector<std::string> many_keywords() {
  std::vector<std::string> out = corpus().seed_keys;
  std::mt19937_64 rng(99);
  const char* syllables[] = {"ka",  "lo",  "mi",  "ne",  "ru",  "sa",  "ti",  "vo",  "bre", "dan", "fel",
                             "gor", "hul", "jin", "kos", "lum", "mar", "nix", "pol", "qua", "ris", "sen",
                             "tor", "ush", "vel", "wex", "yar", "zen", "ath", "eon", "ist", "ory"};
  auto word = [&] {
    std::string w;
    size_t n = 2 + rng() % 3;
    for (size_t i = 0; i < n; ++i) w += syllables[rng() % std::size(syllables)];
    return w;
  };
  const char* tlds[] = {".com", ".org", ".net", ".io", ".app"};
  while (out.size() < 20'000) {
    switch (rng() % 4) {
      case 0: out.push_back(word() + " " + word()); break;
      case 1: out.push_back(word() + tlds[rng() % std::size(tlds)]); break;
      default: out.push_back(word()); break;
    }
  }
  return out;
}

void scan(benchmark::State& state, const matcher::Automaton& a, const std::vector<std::string>& texts, size_t bytes) {
  size_t matches = 0;
  for (auto _ : state) {
    for (const auto& t : texts) a.for_each_match(t, [&](const matcher::Match&) { ++matches; });
    benchmark::DoNotOptimize(matches);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["matches_per_pass"] = static_cast<double>(matches) / static_cast<double>(state.iterations());
  state.counters["texts"] = static_cast<double>(texts.size());
}

void BM_SeedTitles(benchmark::State& state) { scan(state, corpus().seed.title, corpus().titles, corpus().title_bytes); }
void BM_SeedUrls(benchmark::State& state) { scan(state, corpus().seed.url, corpus().urls, corpus().url_bytes); }

// The whole match rule for one span, in the tracker's order, with the seed catalogue.
void BM_SeedMatchRulePerSpan(benchmark::State& state) {
  const Corpus& c = corpus();
  size_t i = 0, kept = 0;
  size_t url_i = 0;
  for (auto _ : state) {
    size_t k = i++ % c.titles.size();
    std::optional<std::string_view> url;
    if (k % 5 < 2) url = c.urls[url_i++ % c.urls.size()];
    const matcher::TextInput in[] = {{c.titles[k], &c.seed.title},
                                     {url, &c.seed.url},
                                     {c.names[k], &c.seed.executable_name},
                                     {c.bundles[k], &c.seed.executable_name}};
    auto m = matcher::match_texts(in, c.seed.keyword_map);
    kept += m.keyword_ids.size();
    benchmark::DoNotOptimize(kept);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

const matcher::Automaton& many() {
  static matcher::Automaton a = matcher::Automaton::build(many_keywords());
  return a;
}

void BM_Build20k(benchmark::State& state) {
  auto keywords = many_keywords();
  for (auto _ : state) {
    auto a = matcher::Automaton::build(keywords);
    benchmark::DoNotOptimize(a);
    state.counters["states"] = static_cast<double>(a.state_count());
    state.counters["table_MB"] = static_cast<double>(a.memory_bytes()) / (1024.0 * 1024.0);
  }
}

void BM_20kTitles(benchmark::State& state) { scan(state, many(), corpus().titles, corpus().title_bytes); }
void BM_20kUrls(benchmark::State& state) { scan(state, many(), corpus().urls, corpus().url_bytes); }

// One long text, to show the scan loop apart from the per-text overhead.
void BM_SeedOneLongText(benchmark::State& state) {
  static std::string all = [] {
    std::string s;
    for (const auto& t : corpus().titles) s += t + "\n";
    return s;
  }();
  scan(state, corpus().seed.title, {all}, all.size());
}

BENCHMARK(BM_SeedTitles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeedUrls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeedOneLongText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeedMatchRulePerSpan);
BENCHMARK(BM_Build20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_20kTitles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_20kUrls)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
