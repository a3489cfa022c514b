#pragma once
// The class that serves each page the ribbon pages host. A page still to come is served
// by its stand-in; the change that builds the page points its line here to it.

#include "app/DialogHelp.h"
#include "app/StandInPages.h"
#include "project/FormEditModel.h"
#include "project/FormModels.h"
#include "results/FormDecisionTree.h"
#include "results/FormQueueMain.h"
#include "results/FormReport.h"
#include "scenario/FormAverage.h"
#include "scenario/FormDestinations.h"
#include "scenario/FormEconomics.h"
#include "scenario/FormGeometric.h"
#include "scenario/FormProduction.h"
#include "scenario/FormSchedule.h"
#include "scenario/FormSum.h"
#include "scenario/FormSurfaceLimits.h"
#include "viewer/FormVisualization.h"
#include "wizards/WaitingWizard.h"

namespace pages {

using Destinations = FormDestinations;
using Economics = FormEconomics;
using Production = FormProduction;
using Average = FormAverage;
using Sum = FormSum;
using Geometric = FormGeometric;
using SurfaceLimits = FormSurfaceLimits;
using Schedule = FormSchedule;
using Report = FormReport;
using DecisionTree = FormDecisionTree;
using EditModel = FormEditModel;
using Models = FormModels;
using QueueMain = FormQueueMain;
using Visualization = FormVisualization;
using WaitingWizard = ::WaitingWizard;
using ExportCsv = StandInWizardExportCsv;
using ExportRun = StandInWizardExportRun;
using ScenarioAssist = StandInScenarioAssist;
using ImportCsv = StandInWizardImportCsv;
using Help = DialogHelp;

}  // namespace pages
