// Two butterflies side by side. The stages run the butterflies of two adjacent
// points as one butterfly on pairs of doubles: lane 0 holds the values of the
// first point and the factors of the odd set, lane 1 those of the second point
// and the factors of the even set. Every operation on a pair is the same IEEE
// operation on each lane, so a pair of butterflies yields the same bits as the
// two butterflies one after the other.
//
// `lane_pair` is a 2-lane vector of the compiler's vector extension where there
// is one; with FFT_SCALAR_STAGES defined (or without the extension) it is a
// plain struct of two doubles with the same element-wise operators.
#ifndef FFT_STAGES_LANES_H
#define FFT_STAGES_LANES_H

namespace fft_internal {

#if defined(FFT_SCALAR_STAGES) || !defined(__GNUC__)

struct lane_pair {
  double lane[2];
};

inline lane_pair make_lanes(double first, double second) {
  return {{first, second}};
}
inline double first_lane(const lane_pair &v) {
  return v.lane[0];
}
inline double second_lane(const lane_pair &v) {
  return v.lane[1];
}

inline lane_pair operator+(const lane_pair &a, const lane_pair &b) {
  return {{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1]}};
}
inline lane_pair operator-(const lane_pair &a, const lane_pair &b) {
  return {{a.lane[0] - b.lane[0], a.lane[1] - b.lane[1]}};
}
inline lane_pair operator*(const lane_pair &a, const lane_pair &b) {
  return {{a.lane[0] * b.lane[0], a.lane[1] * b.lane[1]}};
}
inline lane_pair operator-(const lane_pair &a) {
  return {{-a.lane[0], -a.lane[1]}};
}

#else

typedef double lane_pair __attribute__((vector_size(2 * sizeof(double))));

inline lane_pair make_lanes(double first, double second) {
  return lane_pair{first, second};
}
inline double first_lane(lane_pair v) {
  return v[0];
}
inline double second_lane(lane_pair v) {
  return v[1];
}

#endif

// The double at p, or, for a pair, the doubles at p (lane 0) and p + next
// (lane 1). `next` is the distance in doubles between the two points of a pair.
template <typename T> T load(const double *p, int next);

template <> inline double load<double>(const double *p, int) {
  return p[0];
}

template <> inline lane_pair load<lane_pair>(const double *p, int next) {
  return make_lanes(p[0], p[next]);
}

// Writes v at p, or, for a pair, its lanes at p and p + next.
inline void store(double *p, int, double v) {
  p[0] = v;
}

inline void store(double *p, int next, lane_pair v) {
  p[0] = first_lane(v);
  p[next] = second_lane(v);
}

} // namespace fft_internal

#endif
