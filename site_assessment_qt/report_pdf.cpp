#include "report_pdf.hpp"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

#include "site_assessment_report/report_html.hpp"
#include "throughput_chart_painter.hpp"
#include "utf8_text.hpp"

namespace {

// The charts are images in the PDF; at three times their size they stay
// sharp in print.
constexpr qreal CHART_IMAGE_SCALE = 3.0;
// A resolution like a screen's, so sizes in the page's pixels keep their look.
constexpr int PDF_RESOLUTION = 96;
constexpr qreal PAGE_MARGIN_MM = 10.0;

}  // namespace

QByteArray report_pdf(const site_assessment::report::RunView& view) {
    using namespace site_assessment::report;
    const ReportContext& context = view.context;
    QTextDocument document;
    for (const ReportChart& each : report_charts(view)) {
        document.addResource(QTextDocument::ImageResource,
                             QUrl(from_utf8(std::string(CHART_URL_SCHEME) + each.name)),
                             throughput_chart_image(each.chart, CHART_IMAGE_SCALE));
    }
    document.setHtml(from_utf8(report_html(view, ChartImages::referenced)));

    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        // The writer finishes the file when it goes.
        QPdfWriter writer(&pdf);
        writer.setResolution(PDF_RESOLUTION);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                        QMarginsF(PAGE_MARGIN_MM, PAGE_MARGIN_MM, PAGE_MARGIN_MM, PAGE_MARGIN_MM),
                        QPageLayout::Millimeter));
        writer.setTitle("Site assessment, " + from_utf8(context.region) + ", " +
                        from_utf8(context.local_time));
        writer.setCreator("SITE ASSESSMENT TOOL " + from_utf8(context.program_version));
        // Paginated to the page's printable area, the document is printed as
        // laid out, without page numbers or margins of print()'s own.
        document.setPageSize(QSizeF(writer.width(), writer.height()));
        document.print(&writer);
    }
    return pdf.data();
}
