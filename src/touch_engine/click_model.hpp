#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

    bool operator==(const ClickModel&) const = default;
};

}  // namespace clickvane
