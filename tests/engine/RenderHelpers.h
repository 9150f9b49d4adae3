// Rendering and measuring helpers shared by the per-algorithm engine tests.
// Every algorithm exposes Process(inL, inR, outL&, outR&), so the renderers
// are templates over the algorithm type.
#pragma once

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace render
{

struct Response
{
    std::vector<float> l, r;
};

// On the heap: some algorithms hold several megabytes of delay lines.
template <typename Algo>
std::unique_ptr<Algo> Make(float rate)
{
    auto algo = std::make_unique<Algo>();
    algo->Init(rate);
    return algo;
}

// Silence in; lets the smoothers reach new targets while every delay line
// stays exactly zero.
template <typename Algo>
void RunSilence(Algo& algo, int samples)
{
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < samples; ++i)
        algo.Process(0.0f, 0.0f, l, r);
}

// The answer to an impulse of inL and inR at sample 0, silence after.
template <typename Algo>
Response Impulse(Algo& algo, float inL, float inR, int samples)
{
    Response out;
    for (int i = 0; i < samples; ++i)
    {
        float l = 0.0f, r = 0.0f;
        algo.Process(i == 0 ? inL : 0.0f, i == 0 ? inR : 0.0f, l, r);
        out.l.push_back(l);
        out.r.push_back(r);
    }
    return out;
}

// First sample from `from` on that is not exactly zero; -1 if none.
inline int FirstNonZero(const std::vector<float>& v, int from)
{
    for (std::size_t i = static_cast<std::size_t>(from); i < v.size(); ++i)
        if (v[i] != 0.0f)
            return static_cast<int>(i);
    return -1;
}

// First sample whose magnitude exceeds threshold; -1 if none.
inline int FirstAbove(const std::vector<float>& v, float threshold)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        if (std::fabs(v[i]) > threshold)
            return static_cast<int>(i);
    return -1;
}

// Sum of squares over [from, to), cut at the end of v.
inline double Energy(const std::vector<float>& v, std::size_t from, std::size_t to)
{
    double e = 0.0;
    for (std::size_t i = from; i < to && i < v.size(); ++i)
        e += static_cast<double>(v[i]) * v[i];
    return e;
}

// Energy of the first difference against the energy over [from, to): higher
// means brighter.
inline double Brightness(const std::vector<float>& v, std::size_t from, std::size_t to)
{
    double diff = 0.0;
    for (std::size_t i = from + 1; i < to && i < v.size(); ++i)
        diff += (static_cast<double>(v[i]) - v[i - 1]) * (static_cast<double>(v[i]) - v[i - 1]);
    return diff / Energy(v, from, to);
}

} // namespace render
