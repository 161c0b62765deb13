#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "touch_engine/touch_frame.hpp"

namespace clickvane {

/// A standardised logistic regression over the click features: the probability
/// that a press was a right click.
struct ClickModel {
    std::vector<std::string> featureNames;  // informational; prediction checks lengths only
    std::vector<double> mean;
    std::vector<double> scale;
    std::vector<double> weights;
    double bias = 0;
    std::string validation;  // the training report shown for this model
    int64_t trainedOn = 0;

    struct Decision {
        std::optional<Side> side;  // absent: the model is unsure
        double probabilityRight = 0.5;

        bool operator==(const Decision&) const = default;
    };

    /// 0.5 when the model cannot read these features (a different feature
    /// count, or a damaged model whose mean or scale is too short), so it then
    /// decides nothing at any threshold above one half.
    double probabilityRight(std::span<const double> features) const;
    /// Right at or above `threshold`, left at or below 1 - `threshold`.
    Decision decide(std::span<const double> features, double threshold) const;

    /// Full-batch gradient descent on standardised features with balanced class
    /// weights, from all-zero weights: the same inputs always give the same model.
    /// `rows` all have one length; `right` holds one flag per row.
    /// Throws std::invalid_argument when the shapes disagree.
    static ClickModel fit(const std::vector<std::vector<double>>& rows,
                          const std::vector<bool>& right, double l2, int iterations,
                          double learningRate);

    bool operator==(const ClickModel&) const = default;
};

}  // namespace clickvane
