#pragma once
// The class that serves each page and dialog the main window hosts, in one place.

#include "app/DialogHelp.h"
#include "data/ProjectData.h"
#include "data/ScenarioData.h"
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
#include "wizards/ScenarioAssist.h"
#include "wizards/WaitingWizard.h"
#include "wizards/WizardImportCsv.h"
#include "wizards/WizardExportCsv.h"
#include "wizards/WizardExportRun.h"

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
using ExportCsv = WizardExportCsv;
using ExportRun = WizardExportRun;
using ScenarioAssist = ::ScenarioAssist;
using ImportCsv = WizardImportCsv;
using Help = DialogHelp;

}  // namespace pages
