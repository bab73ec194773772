// Reads a pattern file and a text file (one entry per line), matches every text with the crate's
// leftmost-longest, ASCII-case-insensitive automaton, and prints for each build of the crate its
// best throughput over several passes and a digest of the matches (pattern, start, end per text),
// so the caller can compare both the speed and the answers with its own. The timed passes only
// count the matches and add up their offsets, as the caller's do; the digest comes from one pass
// of its own, so that hashing is not timed as matching.
//
// Output, one line per build: "<build> <MB/s> <match count> <digest>".
use aho_corasick::{AhoCorasick, AhoCorasickBuilder, MatchKind};
use std::time::{Duration, Instant};

fn lines(path: &str) -> Vec<Vec<u8>> {
    let data = std::fs::read(path).unwrap_or_else(|e| panic!("{path}: {e}"));
    let mut out: Vec<Vec<u8>> = data.split(|&b| b == b'\n').map(|l| l.to_vec()).collect();
    if data.ends_with(b"\n") {
        out.pop();
    }
    out
}

// FNV-1a over the little-endian words, the same digest the C++ side computes.
fn mix(h: &mut u64, v: u64) {
    for b in v.to_le_bytes() {
        *h ^= b as u64;
        *h = h.wrapping_mul(0x100_0000_01b3);
    }
}

fn digest(ac: &AhoCorasick, texts: &[Vec<u8>]) -> (u64, u64) {
    let mut count = 0u64;
    let mut h = 0xcbf2_9ce4_8422_2325u64;
    for (i, t) in texts.iter().enumerate() {
        for m in ac.find_iter(t) {
            count += 1;
            mix(&mut h, i as u64);
            mix(&mut h, m.pattern() as u64);
            mix(&mut h, m.start() as u64);
            mix(&mut h, m.end() as u64);
        }
    }
    (count, h)
}

// One timed pass: the match count and the sum of pattern, start and end over all matches.
fn pass(ac: &AhoCorasick, texts: &[Vec<u8>]) -> (u64, u64) {
    let mut count = 0u64;
    let mut sum = 0u64;
    for t in texts {
        for m in ac.find_iter(t) {
            count += 1;
            sum = sum.wrapping_add((m.pattern() + m.start() + m.end()) as u64);
        }
    }
    (count, sum)
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    if args.len() != 3 {
        eprintln!("usage: {} PATTERNS TEXTS", args[0]);
        std::process::exit(2);
    }
    let patterns = lines(&args[1]);
    let texts = lines(&args[2]);
    let bytes: usize = texts.iter().map(|t| t.len()).sum();
    for (name, dfa) in [("nfa", false), ("dfa", true)] {
        let ac = AhoCorasickBuilder::new()
            .ascii_case_insensitive(true)
            .match_kind(MatchKind::LeftmostLongest)
            .dfa(dfa)
            .build(&patterns);
        let mut best = Duration::MAX;
        let began = Instant::now();
        let mut passes = 0;
        while passes < 3 || began.elapsed() < Duration::from_millis(500) {
            let t = Instant::now();
            std::hint::black_box(pass(&ac, &texts));
            best = best.min(t.elapsed());
            passes += 1;
        }
        let result = digest(&ac, &texts);
        let mbps = bytes as f64 / best.as_secs_f64() / 1e6;
        println!("{name} {mbps:.1} {} {:016x}", result.0, result.1);
    }
}
