#pragma once
// The views the benchmarks time, as the program reaches them: a typed centre and
// amplification, the amplification dividing the base size of the start-up view.

#include <string>

#include "engine/row_pipeline.h"
#include "engine/text_forms.h"

namespace quorvane::bench {

struct BenchView {
    const char* name;
    const char* xcenter;  // the texts typed into Txcenter, Tycenter and TAmpl
    const char* ycenter;
    const char* amplification;
    int size;
};

// The start-up view at 2000 × 2000; a deep view (x 0.43059820775999996 to 0.43059821776,
// y -0.15730391781 to -0.15730390781) where counts run to about 1500, at 1000 × 1000; a
// view wholly outside the escape circle at 2000 × 2000.
inline const BenchView kStartUp{"start-up", "-0.5", "0", "1", 2000};
inline const BenchView kDeep{"deep", "0.43059821276", "-0.15730391281", "460000000", 1000};
inline const BenchView kOutside{"outside", "10", "10", "1", 2000};

// The scan of the view as a render with nothing selected draws it (the typed centre and
// amplification on the base view x -2.8 to 1.8, y -2.3 to 2.3), on a size × size display;
// bottom-up when the picture is saved.
inline ScanPlan planOf(const std::string& xcenter, const std::string& ycenter,
                       const std::string& amplification, int size, bool saving) {
    const double xc = readNumber(xcenter), yc = readNumber(ycenter);
    const double a = readNumber(amplification);
    const double bw = 1.8 - (-2.8), bh = 2.3 - (-2.3);
    const double xstr = xc - (bw / 2) / a, xend = xc + (bw / 2) / a;
    const double ystr = yc - (bh / 2) / a, yend = yc + (bh / 2) / a;
    const double xmax = size, ymax = size;
    ScanPlan plan;
    plan.xstr1 = xstr;
    plan.ystr1 = ystr;
    plan.dx = (xend - xstr) / xmax;
    plan.dy = (yend - ystr) / ymax;
    plan.columns = size;
    plan.rowCount = size;
    plan.firstRow = static_cast<int16_t>(saving ? size - 1 : 0);
    plan.step = static_cast<int16_t>(saving ? -1 : 1);
    return plan;
}

inline ScanPlan planOf(const BenchView& view, bool saving) {
    return planOf(view.xcenter, view.ycenter, view.amplification, view.size, saving);
}

}  // namespace quorvane::bench
