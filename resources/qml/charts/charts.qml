// A line chart of the chart object published as "myObject": its datasets (JSON text),
// axis bounds, value lists and texts. Drawn again whenever the page is resized; a host
// reloads the page to show new data.
import QtQuick 2.12
import "charts.js" as Charts

Rectangle {
    id: page
    color: "white"

    // The chart drawn last, destroyed before the next one is made.
    property var chart: null

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value);
    }

    function numberOf(value, fallback) {
        var n = Number(value);
        return isFinite(n) ? n : fallback;
    }

    function readDataSets(source) {
        var text = Charts.utf8Text(source.rangesDataSet);
        if (text.length === 0)
            return [];
        var parsed = JSON.parse(text);
        if (!Array.isArray(parsed))
            return [];
        for (var i = 0; i < parsed.length; ++i) {
            // The object states these as texts; the library wants numbers.
            parsed[i].pointRadius = numberOf(parsed[i].pointRadius, 0);
            parsed[i].lineTension = numberOf(parsed[i].lineTension, 0);
            // A line of one point is no line: without a mark it would not show at all.
            var points = parsed[i].data || [];
            if (points.length === 1 && parsed[i].pointRadius < 3)
                parsed[i].pointRadius = 3;
        }
        return parsed;
    }

    // The x categories: the object's x list when every point lies on it (one period
    // per entry), else the points' own x values in the order they come.
    function categories(source, dataSets) {
        var listed = [];
        var given = source.xValueIndices || [];
        for (var i = 0; i < given.length; ++i)
            listed.push(given[i]);
        var own = [];
        var allListed = true;
        for (var d = 0; d < dataSets.length; ++d) {
            var points = dataSets[d].data || [];
            for (var p = 0; p < points.length; ++p) {
                var x = points[p].x;
                if (listed.indexOf(x) < 0)
                    allListed = false;
                if (own.indexOf(x) < 0)
                    own.push(x);
            }
        }
        return allListed ? listed : own;
    }

    function configFor(source) {
        var dataSets = readDataSets(source);
        var minY = numberOf(source.minY, 0);
        var maxY = numberOf(source.maxY, 0);
        var yNames = source.yValueIndices || [];
        var endAtTop = yNames.length > 0 && yNames[0] === "end";
        var title = textOf(source.title);
        var xLabel = textOf(source.xLabel);
        var yLabel = textOf(source.yLabel);
        var labels = categories(source, dataSets);
        return {
            type: textOf(source.chartType) || "line",
            data: { labels: labels, datasets: dataSets },
            options: {
                animation: { duration: 0 },
                hover: { animationDuration: 0 },
                responsiveAnimationDuration: 0,
                events: [],
                title: { display: title.length > 0, text: title, fontSize: 13 },
                legend: { position: textOf(source.positionLegend) || "top" },
                scales: {
                    xAxes: [{
                        type: "category",
                        // A single category stands in the middle rather than on the axis.
                        offset: labels.length === 1,
                        scaleLabel: { display: xLabel.length > 0, labelString: xLabel }
                    }],
                    yAxes: [{
                        type: "linear",
                        scaleLabel: { display: yLabel.length > 0, labelString: yLabel },
                        ticks: {
                            min: minY,
                            suggestedMax: maxY > minY ? maxY : minY + 1,
                            // The top of an open last range is its end mark, not a time.
                            callback: function(value) {
                                return endAtTop && maxY > minY && value === maxY ? "end" : value;
                            }
                        }
                    }]
                }
            }
        };
    }

    function draw() {
        if (page.chart) {
            page.chart.destroy();
            page.chart = null;
        }
        var context = canvas.getContext("2d");
        context.reset();
        if (typeof myObject === "undefined" || myObject === null || canvas.width < 2 || canvas.height < 2)
            return;
        try {
            page.chart = Charts.create(canvas, configFor(myObject));
        } catch (error) {
            console.warn("Chart not drawn: " + error);
        }
    }

    Canvas {
        id: canvas
        objectName: "chartCanvas"
        anchors.fill: parent
        anchors.margins: 6
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: page.draw()
    }

    Component.onCompleted: {
        Charts.Chart.defaults.global.defaultFontFamily = "sans-serif";
        Charts.Chart.defaults.global.defaultFontColor = "#333333";
    }
}
