#pragma once
// The class that serves each page the ribbon pages host. A page still to come is served
// by its stand-in; the change that builds the page points its line here to it.

#include "app/StandInPages.h"
#include "project/FormEditModel.h"
#include "project/FormModels.h"
#include "results/FormQueueMain.h"
#include "results/FormReport.h"
#include "results/FormDecisionTree.h"
#include "scenario/FormDestinations.h"
#include "scenario/FormEconomics.h"
#include "scenario/FormProduction.h"

namespace pages {

using Destinations = FormDestinations;
using Economics = FormEconomics;
using Production = FormProduction;
using Average = StandInFormAverage;
using Sum = StandInFormSum;
using Geometric = StandInFormGeometric;
using SurfaceLimits = StandInFormSurfaceLimits;
using Schedule = StandInFormSchedule;
using Report = FormReport;
using DecisionTree = FormDecisionTree;
using EditModel = FormEditModel;
using Models = FormModels;
using QueueMain = FormQueueMain;
using Visualization = StandInFormVisualization;
using WaitingWizard = StandInWaitingWizard;
using ExportCsv = StandInWizardExportCsv;
using ExportRun = StandInWizardExportRun;
using ScenarioAssist = StandInScenarioAssist;
using ImportCsv = StandInWizardImportCsv;
using Help = StandInDialogHelp;

}  // namespace pages
