#include "touch_engine/click_model.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "touch_engine/click_features.hpp"

namespace clickvane {

namespace {

double sigmoid(double z) {
    return 1 / (1 + std::exp(-z));
}

// A feature that barely varies gets this scale, so it standardises to about 0
// instead of dividing by zero.
constexpr double minScale = 1e-6;

/// Rows standardised with the population mean and deviation of each column.
struct Standardised {
    std::vector<double> mean;
    std::vector<double> scale;
    std::vector<double> z;  // row after row
};

Standardised standardise(const std::vector<std::vector<double>>& rows, size_t d) {
    const double n = static_cast<double>(rows.size());
    Standardised s{std::vector<double>(d, 0), std::vector<double>(d, 0), {}};
    for (const auto& row : rows) {
        for (size_t j = 0; j < d; ++j)
            s.mean[j] += row[j];
    }
    for (double& m : s.mean)
        m /= n;
    for (const auto& row : rows) {
        for (size_t j = 0; j < d; ++j)
            s.scale[j] += (row[j] - s.mean[j]) * (row[j] - s.mean[j]);
    }
    for (double& sc : s.scale) {
        const double sd = std::sqrt(sc / n);
        sc = sd <= minScale ? minScale : sd;
    }
    s.z.reserve(rows.size() * d);
    for (const auto& row : rows) {
        for (size_t j = 0; j < d; ++j)
            s.z.push_back((row[j] - s.mean[j]) / s.scale[j]);
    }
    return s;
}

std::vector<double> transpose(const std::vector<double>& rows, size_t n, size_t d) {
    std::vector<double> columns(rows.size());
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < d; ++j)
            columns[j * n + i] = rows[i * d + j];
    }
    return columns;
}

/// out[i] += factor * in[i]: independent lanes, so the compiler vectorises it
/// without reordering any sum.
void addScaled(double* __restrict out, double factor, const double* __restrict in, size_t length) {
    for (size_t i = 0; i < length; ++i)
        out[i] += factor * in[i];
}

void checkShapes(const std::vector<std::vector<double>>& rows, const std::vector<bool>& right) {
    if (rows.size() != right.size()) {
        throw std::invalid_argument("model fit: " + std::to_string(rows.size()) +
                                    " feature rows but " + std::to_string(right.size()) +
                                    " labels");
    }
    for (const auto& row : rows) {
        if (row.size() != rows.front().size()) {
            throw std::invalid_argument("model fit: feature rows differ in length");
        }
    }
}

}  // namespace

double ClickModel::probabilityRight(std::span<const double> features) const {
    const size_t d = weights.size();
    if (features.size() != d || mean.size() < d || scale.size() < d) return 0.5;
    double z = bias;
    for (size_t i = 0; i < d; ++i)
        z += weights[i] * (features[i] - mean[i]) / scale[i];
    return sigmoid(z);
}

ClickModel::Decision ClickModel::decide(std::span<const double> features, double threshold) const {
    const double p = probabilityRight(features);
    if (threshold <= p) return {Side::right, p};
    if (p <= 1 - threshold) return {Side::left, p};
    return {std::nullopt, p};
}

ClickModel ClickModel::fit(const std::vector<std::vector<double>>& rows,
                           const std::vector<bool>& right, double l2, int iterations,
                           double learningRate) {
    checkShapes(rows, right);
    ClickModel model;
    model.featureNames = ClickFeatures::names();
    model.trainedOn = static_cast<int64_t>(rows.size());
    // Nothing to learn from; the steps below would divide by zero.
    if (rows.empty()) return model;

    const size_t n = rows.size();
    const size_t d = rows.front().size();
    const double count = static_cast<double>(n);
    Standardised s = standardise(rows, d);

    // Each class carries the same total weight, however unbalanced the labels.
    size_t positives = 0;
    for (bool r : right)
        positives += r;
    const double rightWeight = count / (2.0 * static_cast<double>(std::max<size_t>(positives, 1)));
    const double leftWeight =
        count / (2.0 * static_cast<double>(std::max<size_t>(n - positives, 1)));
    std::vector<double> weight(n);
    std::vector<double> target(n);
    for (size_t i = 0; i < n; ++i) {
        weight[i] = right[i] ? rightWeight : leftWeight;
        target[i] = right[i] ? 1.0 : 0.0;
    }

    // Training runs thousands of passes while the user waits, so each pass is
    // laid out for vector units: margins are accumulated over a column-major
    // copy (one lane per example), the gradient over the row-major rows (one
    // lane per feature). Every sum still runs in the order of the plain
    // per-example loop, so the model is the same to the last bit.
    const std::vector<double> columns = transpose(s.z, n, d);
    std::vector<double> w(d, 0);
    std::vector<double> gradient(d);
    std::vector<double> margin(n);
    std::vector<double> error(n);
    double b = 0;
    for (int k = 0; k < iterations; ++k) {
        std::fill(margin.begin(), margin.end(), b);
        for (size_t j = 0; j < d; ++j)
            addScaled(margin.data(), w[j], columns.data() + j * n, n);
        double biasGradient = 0;
        for (size_t i = 0; i < n; ++i) {
            error[i] = weight[i] * (sigmoid(margin[i]) - target[i]);
            biasGradient += error[i];
        }
        std::fill(gradient.begin(), gradient.end(), 0.0);
        for (size_t i = 0; i < n; ++i)
            addScaled(gradient.data(), error[i], s.z.data() + i * d, d);
        for (size_t j = 0; j < d; ++j)
            w[j] -= learningRate * (gradient[j] / count + l2 * w[j]);
        b -= learningRate * biasGradient / count;  // the bias is not regularised
    }

    model.mean = std::move(s.mean);
    model.scale = std::move(s.scale);
    model.weights = std::move(w);
    model.bias = b;
    return model;
}

}  // namespace clickvane
