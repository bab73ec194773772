// Matching throughput over realistic window titles and URLs, with the 298 seed keywords and with
// 20,000 keywords, and the build time of the automata for 20,000 keywords.
//
// After those, the same two catalogues side by side with the aho-corasick crate in the same run,
// when its program (bench/reference_matcher, built by scripts/bench where cargo and the crate are
// installed) is found: the same patterns and texts are handed to it in files, each side reports
// its best pass in MB/s and a digest of its matches, and the ratio is printed with both, beside
// the goal against the crate's DFA. The program is looked for at OSTREL_REFERENCE_MATCHER, else
// where scripts/bench builds it.
//
// The texts are those of a small generated year of use (the same generator as the re-matching
// benchmark), so they carry keywords in the places and letter cases a tracker sees.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/migrations.hpp"
#include "gen/year_of_data.hpp"
#include "matcher/matcher.hpp"

extern char** environ;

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

// --- Side by side with the crate ---

// FNV-1a over the little-endian words (text index, pattern, start, end) of every match; the
// reference program computes the same.
struct Digest {
  uint64_t count = 0, hash = 0xcbf2'9ce4'8422'2325ull;
  void mix(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      hash ^= (v >> (8 * i)) & 0xff;
      hash *= 0x100'0000'01b3ull;
    }
  }
};

struct SideResult {
  double mb_per_s = 0;
  Digest digest;
};

// Best pass over all texts: at least three passes and half a second, as the reference does. The
// timed passes count the matches and add up their offsets, as the reference's do; the digest comes
// from a pass of its own.
SideResult run_ours(const matcher::Automaton& a, const std::vector<std::string>& texts) {
  size_t bytes = 0;
  for (const auto& t : texts) bytes += t.size();
  using clock = std::chrono::steady_clock;
  auto best = clock::duration::max();
  SideResult r;
  const auto began = clock::now();
  for (int passes = 0; passes < 3 || clock::now() - began < std::chrono::milliseconds(500); ++passes) {
    uint64_t count = 0, sum = 0;
    const auto t0 = clock::now();
    for (const auto& t : texts)
      a.for_each_match(t, [&](const matcher::Match& m) {
        ++count;
        sum += m.pattern + m.start + m.end;
      });
    best = std::min(best, clock::now() - t0);
    benchmark::DoNotOptimize(count);
    benchmark::DoNotOptimize(sum);
  }
  for (size_t i = 0; i < texts.size(); ++i)
    a.for_each_match(texts[i], [&](const matcher::Match& m) {
      ++r.digest.count;
      r.digest.mix(i);
      r.digest.mix(m.pattern);
      r.digest.mix(m.start);
      r.digest.mix(m.end);
    });
  r.mb_per_s = static_cast<double>(bytes) / std::chrono::duration<double>(best).count() / 1e6;
  return r;
}

void write_lines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const auto& l : lines) out << l << '\n';
}

// Runs the reference on the two files; its stdout, or nothing when it could not run.
std::optional<std::string> run_reference(const std::string& program, const std::string& patterns,
                                         const std::string& texts) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  std::string a0 = program, a1 = patterns, a2 = texts;
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; rc == 0 && (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  if (rc != 0) return std::nullopt;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

void compare_with_reference() {
  const char* env = std::getenv("OSTREL_REFERENCE_MATCHER");
  const std::string program = env && *env ? env : OSTREL_REFERENCE_MATCHER;
  std::printf("\n-- side by side with the aho-corasick crate (%s)\n", program.c_str());
  if (::access(program.c_str(), X_OK) != 0) {
    std::printf("reference program not built (scripts/bench builds it when cargo and the crate are installed)\n");
    return;
  }
  // Titles and URLs as one list of texts; a line break inside one would split it for the
  // reference, so it becomes a space on both sides.
  std::vector<std::string> texts = corpus().titles;
  texts.insert(texts.end(), corpus().urls.begin(), corpus().urls.end());
  for (auto& t : texts) std::replace(t.begin(), t.end(), '\n', ' ');
  const auto dir = std::filesystem::temp_directory_path() / ("ostrel_matcher_ref_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  write_lines(dir / "texts", texts);
  struct Catalogue {
    const char* name;
    std::vector<std::string> keys;
  };
  // Rounds of ours then the crate's, each side's best kept: a shared machine's load comes and
  // goes, and alternating gives both sides the same chances.
  constexpr int kRounds = 3;
  constexpr double kGoal = 1.2;
  for (const Catalogue& c : {Catalogue{"seed", corpus().seed_keys}, Catalogue{"20k", many_keywords()}}) {
    write_lines(dir / "patterns", c.keys);
    const matcher::Automaton automaton = matcher::Automaton::build(c.keys);
    SideResult ours;
    struct Build {
      double mb_per_s = 0;
      unsigned long long count = 0;
      std::string digest;
    };
    std::vector<std::pair<std::string, Build>> crate;  // by build name, in the reference's order
    bool reference_ran = true;
    for (int round = 0; round < kRounds && reference_ran; ++round) {
      const SideResult r = run_ours(automaton, texts);
      if (r.mb_per_s > ours.mb_per_s) ours = r;
      const auto ref = run_reference(program, (dir / "patterns").string(), (dir / "texts").string());
      if (!ref) {
        reference_ran = false;
        break;
      }
      std::istringstream lines(*ref);
      std::string name;
      Build b;
      while (lines >> name >> b.mb_per_s >> b.count >> b.digest) {
        auto it = std::find_if(crate.begin(), crate.end(), [&](const auto& e) { return e.first == name; });
        if (it == crate.end()) crate.emplace_back(name, b);
        else if (b.mb_per_s > it->second.mb_per_s) it->second = b;
      }
    }
    std::printf("%-5s %zu keywords: ours %.1f MB/s (%llu matches), best of %d rounds beside the crate\n", c.name,
                c.keys.size(), ours.mb_per_s, static_cast<unsigned long long>(ours.digest.count), kRounds);
    if (!reference_ran) {
      std::printf("      reference did not run\n");
      continue;
    }
    for (const auto& [name, b] : crate) {
      const bool same = b.count == ours.digest.count && std::stoull(b.digest, nullptr, 16) == ours.digest.hash;
      const double ratio = ours.mb_per_s / b.mb_per_s;
      std::printf("      crate %s: %.1f MB/s (%llu matches, %s), ours/crate %.2fx", name.c_str(), b.mb_per_s, b.count,
                  same ? "identical" : "DIFFERENT", ratio);
      // The goal is set against the crate's fastest build, its DFA.
      if (name == "dfa")
        std::printf(", %s catalogue: goal >= %.1fx %s", c.name, kGoal, ratio >= kGoal && same ? "[met]" : "[MISSED]");
      std::printf("\n");
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  compare_with_reference();
  return 0;
}
