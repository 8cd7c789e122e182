#include "processing/Reduction.h"

#include <QtGlobal>

namespace tessly {

SizeChoice lookupSizeChoice(double percentage)
{
    // Exact comparisons, first match wins; 35 % is a third and 75 % divides by 1.3, as users know them.
    if (percentage == 25.0)
        return {SizeAction::Reduce, 4.0, false};
    if (percentage == 35.0)
        return {SizeAction::Reduce, 3.0, false};
    if (percentage == 50.0)
        return {SizeAction::Reduce, 2.0, false};
    if (percentage == 75.0)
        return {SizeAction::AskThenReduce, 1.3, true};
    if (percentage == 100.0)
        return {SizeAction::AssignWhole, 0.0, false};
    return {};
}

void reduceByPointSampling(const PictureBox& source, PictureBox& target, const SizeChoice& choice)
{
    Q_ASSERT(choice.action == SizeAction::Reduce || choice.action == SizeAction::AskThenReduce);
    const float endX = source.Width();
    const float endY = source.Height();
    if (!choice.doubleCounters) {
        const auto step = static_cast<float>(choice.k);
        target.setSize(endX / step, endY / step);
        for (float y = 0; y <= endY; y += step)
            for (float x = 0; x <= endX; x += step)
                target.PSet(x / step, y / step, source.Point(x, y));
        return;
    }
    const double step = choice.k;
    target.setSize(static_cast<float>(endX / step), static_cast<float>(endY / step));
    for (double y = 0; y <= endY; y += step)
        for (double x = 0; x <= endX; x += step)
            target.PSet(static_cast<float>(x / step), static_cast<float>(y / step),
                        source.Point(static_cast<float>(x), static_cast<float>(y)));
}

} // namespace tessly
