#include "speakers/diarize.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

namespace quorvel {
namespace {

constexpr double kFramesPerSecond = 100.0;  // the feature frame shift is 10 ms
constexpr double kStepSeconds = 0.1;        // resolution of the speaker timeline

struct Window {
  std::size_t span = 0;
  double start = 0, end = 0;
  Embedding embedding;
  bool full = false;  // long enough to take part in the clustering
  int cluster = -1;
  double centre() const { return 0.5 * (start + end); }
};

std::size_t to_sample(double seconds, std::size_t limit) {
  if (!(seconds > 0)) return 0;
  return std::min(limit, static_cast<std::size_t>(std::llround(seconds * kSpeakerSampleRate)));
}

// Embeddings of overlapping windows inside one stretch of PCM.
template <typename Emit>
void embed_windows(std::span<const std::int16_t> pcm, double offset, double window_s, double hop_s, Emit& emit) {
  const FrameFeatures features = compute_features(pcm);
  const std::size_t frames = features.frames();
  if (frames == 0) return;
  const auto window = static_cast<std::size_t>(window_s * kFramesPerSecond);
  const auto hop = std::max<std::size_t>(1, static_cast<std::size_t>(hop_s * kFramesPerSecond));
  const auto emit_range = [&](std::size_t b, std::size_t e) {
    if (auto emb = normalised_statistics(features, b, e)) {
      emit(offset + static_cast<double>(b) / kFramesPerSecond, offset + static_cast<double>(e) / kFramesPerSecond,
           std::move(*emb));
    }
  };
  if (frames <= window) {
    emit_range(0, frames);
    return;
  }
  std::size_t b = 0;
  for (; b + window <= frames; b += hop) emit_range(b, b + window);
  // The tail that the last full step left out gets a window ending at the stretch's end.
  if (b - hop + window < frames) emit_range(frames - window, frames);
}

// A stretch longer than this is embedded a piece at a time, so that its samples and
// features are never held whole (a minute is 2 MB of samples and features).
constexpr std::size_t kMaxStretchSamples = 60 * kSpeakerSampleRate;

// embed_windows over samples [begin, end) of the audio, read from it a piece at a time.
template <typename Emit>
void embed_stretch(const PcmReader& pcm, std::size_t begin, std::size_t end, double window_s, double hop_s,
                   Emit&& emit) {
  pcm.for_each_block(begin, end, kMaxStretchSamples, [&](std::size_t at, std::span<const std::int16_t> samples) {
    embed_windows(samples, static_cast<double>(at) / kSpeakerSampleRate, window_s, hop_s, emit);
  });
}

double dot(const Embedding& a, const Embedding& b) {
  double s = 0;
  for (std::size_t i = 0; i < a.size(); ++i) s += static_cast<double>(a[i]) * b[i];
  return s;
}

std::vector<int> renumber_by_first_appearance(std::vector<int> ids) {
  std::vector<int> map;
  for (int& id : ids) {
    if (id < 0) continue;
    if (static_cast<std::size_t>(id) >= map.size()) map.resize(id + 1, -1);
    if (map[id] < 0) map[id] = static_cast<int>(std::count_if(map.begin(), map.end(), [](int m) { return m >= 0; }));
    id = map[id];
  }
  return ids;
}

std::vector<Embedding> centroids_of(const std::vector<Window>& windows, int clusters) {
  std::vector<std::vector<Embedding>> members(clusters);
  for (const auto& w : windows) {
    if (w.cluster >= 0 && w.full) members[w.cluster].push_back(w.embedding);
  }
  std::vector<Embedding> out(clusters);
  for (int c = 0; c < clusters; ++c) {
    if (auto m = mean_embedding(members[c])) out[c] = std::move(*m);
  }
  return out;
}

int nearest_centroid(const Embedding& e, const std::vector<Embedding>& centroids) {
  int best = -1;
  double best_sim = -std::numeric_limits<double>::infinity();
  for (std::size_t c = 0; c < centroids.size(); ++c) {
    if (centroids[c].empty()) continue;
    const double s = dot(e, centroids[c]);
    if (s > best_sim) best_sim = s, best = static_cast<int>(c);
  }
  return best;
}

// Renumbers window clusters 0..k-1 without gaps; returns k.
int compact_clusters(std::vector<Window>& windows) {
  std::vector<int> map;
  int next = 0;
  for (auto& w : windows) {
    if (w.cluster < 0) continue;
    if (static_cast<std::size_t>(w.cluster) >= map.size()) map.resize(w.cluster + 1, -1);
    if (map[w.cluster] < 0) map[w.cluster] = next++;
    w.cluster = map[w.cluster];
  }
  return std::max(next, 1);
}

// The speaker covering most of [start, end]; the nearest turn when none overlaps.
int speaker_at(const std::vector<SpeakerTurn>& turns, double start, double end) {
  if (turns.empty()) return 0;
  auto it =
      std::lower_bound(turns.begin(), turns.end(), start, [](const SpeakerTurn& t, double s) { return t.end <= s; });
  int best = -1;
  double best_overlap = 0;
  for (auto t = it; t != turns.end() && t->start < end; ++t) {
    const double o = std::min(end, t->end) - std::max(start, t->start);
    if (o > best_overlap) best_overlap = o, best = t->speaker;
  }
  if (best >= 0) return best;
  const double mid = 0.5 * (start + end);
  double best_gap = std::numeric_limits<double>::infinity();
  for (auto t = (it == turns.begin() ? it : std::prev(it)); t != turns.end(); ++t) {
    const double gap = mid < t->start ? t->start - mid : (mid > t->end ? mid - t->end : 0);
    if (gap < best_gap) best_gap = gap, best = t->speaker;
    if (t->start > mid) break;
  }
  return best;
}

// Runs of equal labels shorter than `min_steps` join the longer neighbouring run.
void absorb_short_runs(std::vector<int>& labels, std::size_t min_steps) {
  bool changed = true;
  while (changed) {
    changed = false;
    struct Run {
      std::size_t begin, end;
      int label;
    };
    std::vector<Run> runs;
    for (std::size_t i = 0; i < labels.size();) {
      std::size_t j = i;
      while (j < labels.size() && labels[j] == labels[i]) ++j;
      runs.push_back({i, j, labels[i]});
      i = j;
    }
    if (runs.size() < 2) return;
    // Shortest first, so that a flicker between two long turns disappears before
    // anything else is touched.
    std::size_t shortest = 0;
    for (std::size_t r = 1; r < runs.size(); ++r) {
      if (runs[r].end - runs[r].begin < runs[shortest].end - runs[shortest].begin) shortest = r;
    }
    const Run& run = runs[shortest];
    if (run.end - run.begin >= min_steps) return;
    const std::size_t left = shortest > 0 ? runs[shortest - 1].end - runs[shortest - 1].begin : 0;
    const std::size_t right = shortest + 1 < runs.size() ? runs[shortest + 1].end - runs[shortest + 1].begin : 0;
    const int into = left >= right ? runs[shortest - 1].label : runs[shortest + 1].label;
    std::fill(labels.begin() + static_cast<std::ptrdiff_t>(run.begin),
              labels.begin() + static_cast<std::ptrdiff_t>(run.end), into);
    changed = true;
  }
}

std::vector<int> majority_filter(const std::vector<int>& labels, std::size_t reach, int clusters) {
  std::vector<int> out(labels.size());
  std::vector<int> counts(clusters, 0);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    std::fill(counts.begin(), counts.end(), 0);
    const std::size_t lo = i >= reach ? i - reach : 0, hi = std::min(labels.size(), i + reach + 1);
    for (std::size_t j = lo; j < hi; ++j) ++counts[labels[j]];
    int best = labels[i];
    for (int c = 0; c < clusters; ++c) {
      if (counts[c] > counts[best]) best = c;
    }
    out[i] = best;
  }
  return out;
}

}  // namespace

std::vector<int> smooth_speaker_steps(std::vector<int> steps, std::size_t reach, std::size_t min_steps) {
  if (steps.empty()) return steps;
  const int clusters = *std::max_element(steps.begin(), steps.end()) + 1;
  if (reach > 0 && clusters > 1) steps = majority_filter(steps, reach, clusters);
  absorb_short_runs(steps, min_steps);
  return steps;
}

std::string speaker_label(int index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "SPEAKER_%02d", index);
  return buf;
}

std::vector<int> cluster_embeddings(const std::vector<Embedding>& embeddings, std::optional<int> clusters,
                                    double threshold) {
  const std::size_t n = embeddings.size();
  if (n == 0) return {};
  if (n == 1) return {0};
  // Condensed storage would halve this; a full matrix keeps the row updates simple.
  std::vector<float> d(n * n);
  for (std::size_t i = 0; i < n; ++i) {
    d[i * n + i] = 0;
    for (std::size_t j = i + 1; j < n; ++j) {
      const auto v = static_cast<float>(1.0 - dot(embeddings[i], embeddings[j]));
      d[i * n + j] = d[j * n + i] = v;
    }
  }
  // Nearest-neighbour chain: average linkage is reducible, so this finds the same
  // merges as the textbook algorithm in O(n^2).
  struct Merge {
    std::size_t a, b;
    float distance;
  };
  std::vector<Merge> merges;
  merges.reserve(n - 1);
  std::vector<char> active(n, 1);
  std::vector<std::size_t> size(n, 1), chain;
  std::size_t remaining = n;
  while (remaining > 1) {
    if (chain.empty()) {
      for (std::size_t i = 0; i < n; ++i) {
        if (active[i]) {
          chain.push_back(i);
          break;
        }
      }
    }
    for (;;) {
      const std::size_t a = chain.back();
      const bool has_prev = chain.size() >= 2;
      std::size_t best = has_prev ? chain[chain.size() - 2] : n;
      float best_d = has_prev ? d[a * n + best] : std::numeric_limits<float>::infinity();
      const float* row = d.data() + a * n;
      for (std::size_t c = 0; c < n; ++c) {
        if (c != a && active[c] && row[c] < best_d) best_d = row[c], best = c;
      }
      if (has_prev && best == chain[chain.size() - 2]) {
        chain.pop_back();
        chain.pop_back();
        const std::size_t keep = std::min(a, best), drop = std::max(a, best);
        const float wk = static_cast<float>(size[keep]), wd = static_cast<float>(size[drop]);
        for (std::size_t c = 0; c < n; ++c) {
          if (!active[c] || c == keep || c == drop) continue;
          const float v = (wk * d[keep * n + c] + wd * d[drop * n + c]) / (wk + wd);
          d[keep * n + c] = d[c * n + keep] = v;
        }
        active[drop] = 0;
        size[keep] += size[drop];
        merges.push_back({keep, drop, best_d});
        --remaining;
        break;
      }
      chain.push_back(best);
    }
  }
  std::stable_sort(merges.begin(), merges.end(),
                   [](const Merge& x, const Merge& y) { return x.distance < y.distance; });

  std::vector<std::size_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  const auto find = [&](std::size_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  std::size_t count = n;
  const std::size_t target =
      clusters ? static_cast<std::size_t>(std::clamp<int>(*clusters, 1, static_cast<int>(n))) : 1;
  for (const Merge& m : merges) {
    if (count <= target) break;
    if (!clusters && m.distance > threshold) break;
    parent[find(m.b)] = find(m.a);
    --count;
  }
  std::vector<int> ids(n);
  for (std::size_t i = 0; i < n; ++i) ids[i] = static_cast<int>(find(i));
  return renumber_by_first_appearance(std::move(ids));
}

namespace {

// The speech spans clipped to the audio and rounded to samples, in time order; `total` is
// their summed length.
std::vector<TimeSpan> speech_spans(const PcmReader& pcm, const std::vector<TimeSpan>& speech, double& total) {
  std::vector<TimeSpan> spans;
  total = 0;
  for (const auto& s : speech) {
    const std::size_t b = to_sample(s.start, pcm.size()), e = to_sample(s.end, pcm.size());
    if (e <= b) continue;
    spans.push_back({static_cast<double>(b) / kSpeakerSampleRate, static_cast<double>(e) / kSpeakerSampleRate});
    total += spans.back().end - spans.back().start;
  }
  std::sort(spans.begin(), spans.end(), [](const TimeSpan& a, const TimeSpan& b) { return a.start < b.start; });
  return spans;
}

// The windows over every span whose embedding has a direction; the hop widens so that a long
// recording stays within max_windows.
std::vector<Window> voiced_windows(const PcmReader& pcm, const std::vector<TimeSpan>& spans, double total,
                                   const DiarizationOptions& options) {
  const double hop =
      std::max(options.hop_seconds, total / static_cast<double>(std::max<std::size_t>(1, options.max_windows)));
  std::vector<Window> windows;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const std::size_t b = to_sample(spans[i].start, pcm.size()), e = to_sample(spans[i].end, pcm.size());
    embed_stretch(pcm, b, e, options.window_seconds, hop, [&](double ws, double we, Embedding emb) {
      windows.push_back({i, ws, we, std::move(emb), we - ws >= options.min_window_seconds - 1e-6, -1});
    });
  }
  std::vector<Window> usable;
  for (auto& w : windows) {
    if (auto unit = unit_length(std::move(w.embedding))) {
      w.embedding = std::move(*unit);
      usable.push_back(std::move(w));
    }
  }
  return usable;
}

// Tiny clusters are mostly mixed windows at turn changes, not extra people: their windows move
// to the nearest cluster that is kept. `full_index` lists the clustered windows in time order.
void drop_mixed_clusters(std::vector<Window>& windows, const std::vector<std::size_t>& full_index, int clusters,
                         const DiarizationOptions& options) {
  std::vector<std::size_t> members(clusters, 0);
  for (std::size_t i : full_index) ++members[windows[i].cluster];
  const auto min_members =
      static_cast<std::size_t>(std::ceil(options.min_cluster_share * static_cast<double>(full_index.size())));
  // A person holds the floor for a while: a real speaker's cluster has a run of
  // consecutive windows, a cluster of mixed windows has only scattered ones.
  std::vector<std::size_t> longest_run(clusters, 0);
  for (std::size_t k = 0, run = 0; k < full_index.size(); ++k) {
    const Window& w = windows[full_index[k]];
    const bool continues =
        k > 0 && windows[full_index[k - 1]].cluster == w.cluster && windows[full_index[k - 1]].span == w.span;
    run = continues ? run + 1 : 1;
    longest_run[w.cluster] = std::max(longest_run[w.cluster], run);
  }
  std::vector<Embedding> kept = centroids_of(windows, clusters);
  bool any_kept = false;
  for (int c = 0; c < clusters; ++c) {
    // A large cluster stays even without a run: someone who only ever says a few words at a time.
    const bool person =
        members[c] >= 3 * min_members || (members[c] >= min_members && longest_run[c] >= options.min_run_windows);
    if (person)
      any_kept = true;
    else
      kept[c].clear();
  }
  if (any_kept) {
    for (auto& w : windows) {
      if (w.cluster >= 0 && kept[w.cluster].empty()) w.cluster = nearest_centroid(w.embedding, kept);
    }
  }
}

// Over the cap, the smallest cluster folds into its nearest one until the cap holds; returns
// the number of clusters left.
int fold_to_cap(std::vector<Window>& windows, int clusters, int cap) {
  while (clusters > cap) {
    std::vector<std::size_t> sizes(clusters, 0);
    for (const auto& w : windows) {
      if (w.cluster >= 0) ++sizes[w.cluster];
    }
    const int smallest = static_cast<int>(std::min_element(sizes.begin(), sizes.end()) - sizes.begin());
    std::vector<Embedding> centroids = centroids_of(windows, clusters);
    centroids[smallest].clear();
    for (auto& w : windows) {
      if (w.cluster == smallest) w.cluster = nearest_centroid(w.embedding, centroids);
    }
    clusters = compact_clusters(windows);
  }
  return clusters;
}

// The sums that the merge test below needs of one cluster's windows.
struct ClusterStats {
  std::vector<double> sum;  // of the member embeddings
  double sum_sq = 0;        // of their squared norms (1 each: unit length)
  std::size_t n = 0;
};

double squared_spread(const ClusterStats& c) {
  if (c.n == 0) return 0;
  double mean_sq = 0;
  for (double v : c.sum) mean_sq += v * v;
  return c.sum_sq - mean_sq / static_cast<double>(c.n);  // sum of |x - m|^2
}

// How much two clusters gain from standing apart rather than as one voice, BIC-like: with
// one spherical spread shared by both, the gain in log-likelihood of a second mean is
// n_a n_b / (n_a + n_b) * |m_a - m_b|^2 / spread. Splitting a voice always fits its windows
// better, but the gain grows with the smaller side: a sentence whose words pull a few
// windows away from the rest of its speaker gains little, two voices that each speak for a
// while gain a lot.
double separation_gain(const ClusterStats& a, const ClusterStats& b) {
  const auto na = static_cast<double>(a.n), nb = static_cast<double>(b.n);
  const double spread = std::max((squared_spread(a) + squared_spread(b)) / (na + nb), 1e-6);
  double gap = 0;
  for (std::size_t d = 0; d < a.sum.size(); ++d) {
    const double diff = a.sum[d] / na - b.sum[d] / nb;
    gap += diff * diff;
  }
  return na * nb / (na + nb) * gap / spread;
}

// Merges the pair of clusters that gains least from being apart while that gain is under
// penalty_weight * log(windows), the cost of one more speaker; returns the number of
// clusters left.
int merge_unearned_clusters(std::vector<Window>& windows, int clusters, double penalty_weight) {
  while (clusters > 1) {
    std::vector<ClusterStats> stats(clusters);
    std::size_t total = 0;
    for (const auto& w : windows) {
      if (w.cluster < 0 || !w.full) continue;
      ClusterStats& c = stats[w.cluster];
      if (c.sum.empty()) c.sum.assign(w.embedding.size(), 0.0);
      for (std::size_t d = 0; d < w.embedding.size(); ++d) c.sum[d] += w.embedding[d];
      c.sum_sq += dot(w.embedding, w.embedding);
      ++c.n;
      ++total;
    }
    if (total < 2) return clusters;
    // Only clusters that take turns inside one speech chunk are weighed: a change of voice at
    // a pause needs no further proof, one in mid-sentence does.
    std::vector<char> meet(static_cast<std::size_t>(clusters) * clusters, 0);
    for (std::size_t i = 0; i < windows.size();) {
      std::vector<char> here(clusters, 0);
      std::size_t j = i;
      for (; j < windows.size() && windows[j].span == windows[i].span; ++j) {
        if (windows[j].full && windows[j].cluster >= 0) here[windows[j].cluster] = 1;
      }
      for (int a = 0; a < clusters; ++a) {
        for (int b = 0; b < clusters; ++b) {
          if (here[a] && here[b]) meet[static_cast<std::size_t>(a) * clusters + b] = 1;
        }
      }
      i = j;
    }
    const double penalty = penalty_weight * std::log(static_cast<double>(total));
    double least = std::numeric_limits<double>::infinity();
    int keep = -1, drop = -1;
    for (int a = 0; a < clusters; ++a) {
      for (int b = a + 1; b < clusters; ++b) {
        if (stats[a].n == 0 || stats[b].n == 0 || !meet[static_cast<std::size_t>(a) * clusters + b]) continue;
        const double gain = separation_gain(stats[a], stats[b]);
        if (gain < least) least = gain, keep = a, drop = b;
      }
    }
    if (keep < 0 || least >= penalty) return clusters;
    for (auto& w : windows) {
      if (w.cluster == drop) w.cluster = keep;
    }
    clusters = compact_clusters(windows);
  }
  return clusters;
}

// Clusters the full windows and gives every window its speaker.
void assign_clusters(std::vector<Window>& windows, const DiarizationOptions& options) {
  std::vector<Embedding> full;
  std::vector<std::size_t> full_index;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (windows[i].full) full.push_back(windows[i].embedding), full_index.push_back(i);
  }
  std::optional<int> wanted = options.num_speakers;
  if (wanted) wanted = std::clamp(*wanted, 1, 20);
  const std::vector<int> ids = cluster_embeddings(full, wanted, options.distance_threshold);
  int clusters = ids.empty() ? 1 : *std::max_element(ids.begin(), ids.end()) + 1;
  for (std::size_t k = 0; k < ids.size(); ++k) windows[full_index[k]].cluster = ids[k];

  if (!wanted) {
    drop_mixed_clusters(windows, full_index, clusters, options);
    clusters = fold_to_cap(windows, compact_clusters(windows), options.max_estimated_speakers);
    clusters = merge_unearned_clusters(windows, clusters, options.new_speaker_penalty);
  }

  // Two rounds of moving every window to its nearest centroid: average linkage leaves
  // windows near turn changes in whichever cluster reached them first.
  for (int round = 0; round < 2; ++round) {
    const std::vector<Embedding> centroids = centroids_of(windows, clusters);
    for (auto& w : windows) {
      const int c = nearest_centroid(w.embedding, centroids);
      if (c >= 0) w.cluster = c;
    }
  }
}

// The cluster of the nearest window [w0, w1) at each kStepSeconds step of [start, end).
std::vector<int> step_labels(const std::vector<Window>& windows, std::size_t w0, std::size_t w1, double start,
                             double end) {
  const auto steps = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil((end - start) / kStepSeconds)));
  std::vector<int> labels(steps);
  for (std::size_t k = 0; k < steps; ++k) {
    const double t = start + (static_cast<double>(k) + 0.5) * kStepSeconds;
    std::size_t best = w0;
    double best_gap = std::numeric_limits<double>::infinity();
    for (std::size_t w = w0; w < w1; ++w) {
      const double gap = std::abs(windows[w].centre() - t);
      if (gap < best_gap) best_gap = gap, best = w;
    }
    labels[k] = windows[best].cluster;
  }
  return labels;
}

// Speaker timeline per span at kStepSeconds, smoothed, then cut into turns.
std::vector<SpeakerTurn> span_turns(const std::vector<TimeSpan>& spans, const std::vector<Window>& windows,
                                    const DiarizationOptions& options) {
  const auto reach = static_cast<std::size_t>(options.smoothing_seconds / kStepSeconds / 2);
  const auto min_steps = static_cast<std::size_t>(std::llround(options.min_turn_seconds / kStepSeconds));
  std::vector<SpeakerTurn> turns;
  std::vector<std::size_t> unlabelled;
  std::size_t w0 = 0;
  for (std::size_t s = 0; s < spans.size(); ++s) {
    std::size_t w1 = w0;
    while (w1 < windows.size() && windows[w1].span == s) ++w1;
    const double start = spans[s].start, end = spans[s].end;
    if (w1 == w0) {
      unlabelled.push_back(turns.size());
      turns.push_back({start, end, -1});
      continue;
    }
    const std::vector<int> labels = smooth_speaker_steps(step_labels(windows, w0, w1, start, end), reach, min_steps);
    for (std::size_t k = 0; k < labels.size();) {
      std::size_t j = k;
      while (j < labels.size() && labels[j] == labels[k]) ++j;
      turns.push_back({start + static_cast<double>(k) * kStepSeconds,
                       std::min(end, start + static_cast<double>(j) * kStepSeconds), labels[k]});
      k = j;
    }
    w0 = w1;
  }
  // Spans with no usable window take the speaker of the nearest labelled turn.
  for (std::size_t u : unlabelled) {
    double best_gap = std::numeric_limits<double>::infinity();
    int best = 0;
    for (const auto& t : turns) {
      if (t.speaker < 0) continue;
      const double gap = t.end <= turns[u].start ? turns[u].start - t.end : t.start - turns[u].end;
      if (std::abs(gap) < best_gap) best_gap = std::abs(gap), best = t.speaker;
    }
    turns[u].speaker = best;
  }
  return turns;
}

// Adjacent turns of one speaker (across a short pause) become one, and speakers are numbered
// by first appearance.
DiarizationResult numbered_turns(const std::vector<SpeakerTurn>& turns) {
  std::vector<SpeakerTurn> merged;
  for (const auto& t : turns) {
    if (!merged.empty() && merged.back().speaker == t.speaker && t.start - merged.back().end < 1e-6) {
      merged.back().end = t.end;
    } else {
      merged.push_back(t);
    }
  }
  std::vector<int> ids_in_order;
  for (const auto& t : merged) ids_in_order.push_back(t.speaker);
  ids_in_order = renumber_by_first_appearance(std::move(ids_in_order));
  int used = 0;
  for (std::size_t i = 0; i < merged.size(); ++i) {
    merged[i].speaker = ids_in_order[i];
    used = std::max(used, ids_in_order[i] + 1);
  }
  DiarizationResult result;
  result.turns = std::move(merged);
  for (int i = 0; i < used; ++i) result.labels.push_back(speaker_label(i));
  return result;
}

}  // namespace

DiarizationResult diarize(const PcmReader& pcm, const std::vector<TimeSpan>& speech,
                          const DiarizationOptions& options) {
  double total = 0;
  const std::vector<TimeSpan> spans = speech_spans(pcm, speech, total);
  if (spans.empty()) return {};
  std::vector<Window> windows = voiced_windows(pcm, spans, total, options);
  if (windows.empty()) {
    // Nothing voiced enough to tell voices apart: one speaker.
    DiarizationResult result;
    for (const auto& s : spans) result.turns.push_back({s.start, s.end, 0});
    result.labels = {speaker_label(0)};
    return result;
  }
  if (std::none_of(windows.begin(), windows.end(), [](const Window& w) { return w.full; })) {
    for (auto& w : windows) w.full = true;
  }
  assign_clusters(windows, options);
  return numbered_turns(span_turns(spans, windows, options));
}

namespace {

// Gives lines labels "SPEAKER_nn" from speaker indices, numbered by first appearance.
void name_in_order(std::vector<TranscriptLine>& lines, const std::vector<int>& speakers) {
  const std::vector<int> ids = renumber_by_first_appearance(speakers);
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i].speaker = speaker_label(std::max(0, ids[i]));
}

}  // namespace

std::vector<TranscriptLine> lines_from_words(const std::vector<std::vector<TimedWord>>& chunk_words,
                                             const DiarizationResult& diarization) {
  std::vector<TranscriptLine> lines;
  std::vector<int> speakers;
  for (const auto& words : chunk_words) {
    int current = -1;
    for (const auto& w : words) {
      if (w.text.empty()) continue;
      const int who = speaker_at(diarization.turns, w.start, std::max(w.end, w.start));
      if (current != who || lines.empty()) {
        lines.push_back({w.start, std::max(w.end, w.start), "", w.text});
        speakers.push_back(who);
        current = who;
      } else {
        lines.back().text += ' ';
        lines.back().text += w.text;
        lines.back().end = std::max(lines.back().end, w.end);
      }
    }
  }
  name_in_order(lines, speakers);
  return lines;
}

void label_lines(std::vector<TranscriptLine>& lines, const DiarizationResult& diarization) {
  std::vector<int> speakers;
  for (const auto& line : lines)
    speakers.push_back(speaker_at(diarization.turns, line.start, std::max(line.end, line.start)));
  name_in_order(lines, speakers);
}

std::optional<Embedding> label_embedding(const PcmReader& pcm, const std::vector<TranscriptLine>& lines,
                                         const std::string& label) {
  const DiarizationOptions defaults;
  EmbeddingSum sum;
  for (const auto& line : lines) {
    if (line.speaker != label) continue;
    const std::size_t b = to_sample(line.start, pcm.size()), e = to_sample(line.end, pcm.size());
    if (e <= b) continue;
    embed_stretch(pcm, b, e, defaults.window_seconds, defaults.hop_seconds,
                  [&](double, double, std::vector<float> stats) {
                    if (auto emb = unit_length(std::move(stats))) sum.add(*emb);
                  });
  }
  return sum.mean();
}

std::map<std::string, Embedding> speaker_embeddings(const PcmReader& pcm, const std::vector<TranscriptLine>& lines) {
  std::map<std::string, Embedding> out;
  std::vector<std::string> tried;
  for (const auto& line : lines) {
    if (std::find(tried.begin(), tried.end(), line.speaker) != tried.end()) continue;
    tried.push_back(line.speaker);
    if (auto e = label_embedding(pcm, lines, line.speaker)) out.emplace(line.speaker, std::move(*e));
  }
  return out;
}

}  // namespace quorvel
