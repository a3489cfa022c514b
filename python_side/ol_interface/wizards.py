"""The onboarding wizards: what each explains, and the logic of one wizard run.

Nothing here needs a display; ``window.py`` draws a ``WizardSession`` with tkinter.
"""

from dataclasses import dataclass, field


@dataclass(frozen=True)
class Page:
    heading: str
    text: str


@dataclass(frozen=True)
class Wizard:
    wizard_type: str
    title: str
    width: int
    height: int
    pages: tuple


_W, _H = 640, 460

WIZARDS = {
    "onboarding_welcome": Wizard(
        "onboarding_welcome", "Welcome to Orelane", 1200, 720, (
            Page("Plan an open-pit mine in four steps",
                 "1. Create a project from a CSV block model (one row per block, one column "
                 "per field: coordinates, grades, densities, economic values).\n"
                 "2. Add fields by expressions, surfaces and destinations (processing plants "
                 "and dumps).\n"
                 "3. Build a decision tree of scenarios, each holding the parameters of one "
                 "schedule optimisation.\n"
                 "4. Queue scenarios, watch their progress and study the results: period and "
                 "destination of every block, net present value, production and grade per "
                 "period, charts, 3-D views and spreadsheet reports."),
            Page("Scenario sections",
                 "A scenario is valid when every section is: General (period ranges, "
                 "densities, slopes, costs), Destinations, Economic values, Production, "
                 "Averages, Sums, Geometric constraints and Surface limits. The scenario tab "
                 "marks the first invalid section; each form has a short guide like this "
                 "one, reachable with the green \"Learn more (F3)\" link of the status bar."),
            Page("Getting help",
                 "Rest the pointer on a label or a button to read what it does and which "
                 "values it takes. Press F3 while the green link is shown to open the guide "
                 "of that topic or to search the documentation."),
        )),
    "onboarding_destinations": Wizard(
        "onboarding_destinations", "Destinations", _W, _H, (
            Page("Where blocks go",
                 "Every mined block is sent to one destination: a process (a plant that "
                 "recovers metal and earns revenue) or a dump (waste, cost only). Add them "
                 "with \"Add Process\" and \"Add Dump\"; each needs a unique, non-empty name."),
            Page("Recoveries and stockpiles",
                 "A process takes a recovery per metal field: a fraction from 0 to 1 "
                 "(0.88 recovers 88 % of the metal) or a field of the block model. "
                 "Enable stockpiling on a process to let ore wait in a stockpile; its "
                 "capacity is in tonnes and rehandling costs money per tonne."),
            Page("Groups",
                 "Destinations can be grouped to share one production limit. The group "
                 "TOTAL always holds every destination of the scenario; a group name must be "
                 "unique and not empty. You can add only as many destinations as there are "
                 "economic-value fields in the model."),
        )),
    "onboarding_economics": Wizard(
        "onboarding_economics", "Economic values", _W, _H, (
            Page("Value of a block",
                 "For every period range and destination choose the field of the block model "
                 "that holds the block's economic value (money) when it is sent there. A "
                 "field may be used by only one destination in the same range."),
            Page("Discount rate and costs",
                 "The discount rate (percent per year, 0 or more) turns future cash flows "
                 "into net present value. Mining cost is money per tonne mined; rehandling "
                 "cost is money per tonne moved out of a stockpile."),
            Page("Period ranges",
                 "The life of the mine is divided into period ranges. Each range runs from a "
                 "start period to an end period (or to the end) and has a timeframe: the "
                 "length of one period in years (at least 0.0001)."),
        )),
    "onboarding_geometrics": Wizard(
        "onboarding_geometrics", "Geometric constraints", _W, _H, (
            Page("Operational geometry",
                 "Mining width (MW) and mining length (ML) in metres set the smallest area "
                 "that can be mined at once; ML needs a valid MW. Bottom width is the "
                 "smallest width of the pit floor, in metres."),
            Page("Vertical rate of advance",
                 "The maximum vertical advance limits how many metres the pit may deepen in "
                 "one period. Leave a cell as <unconstrained> to apply no limit."),
        )),
    "onboarding_material_flow": Wizard(
        "onboarding_material_flow", "Production and material flow", _W, _H, (
            Page("Capacities per period",
                 "For each period range set the tonnes that every process, dump or group may "
                 "receive per period, and the total tonnes mined. <unlimited> means no limit."),
            Page("Small values",
                 "A processing capacity must be greater than 1000 t; tonnages below 1000 t "
                 "are rounded to zero. Use the TOTAL group to limit all destinations together."),
        )),
    "onboarding_average": Wizard(
        "onboarding_average", "Average constraints", _W, _H, (
            Page("Blending",
                 "An average constraint keeps the tonnage-weighted average of a field (for "
                 "example a grade in percent or PPM) between a minimum and a maximum for a "
                 "destination or group, per period range."),
            Page("Bounds",
                 "The minimum must not exceed the maximum; a cell left as <none> or "
                 "<unlimited> does not constrain. Simulated fields take their own bounds."),
        )),
    "onboarding_sum": Wizard(
        "onboarding_sum", "Sum constraints", _W, _H, (
            Page("Totals per period",
                 "A sum constraint keeps the total of a field over the blocks sent to a "
                 "destination or group (for example contained metal or hours of a machine) "
                 "between a minimum and a maximum in every period of a range."),
            Page("Bounds",
                 "The minimum must not exceed the maximum; <none> and <unlimited> leave that "
                 "side open."),
        )),
    "onboarding_surface_limit": Wizard(
        "onboarding_surface_limit", "Surface limits", _W, _H, (
            Page("Force and restrict mining",
                 "Per period range choose a surface that forces mining (every block above it "
                 "is mined by the end of the range) and one that restricts mining (no block "
                 "below it is mined). Import surfaces from CSV files with X, Y, Z columns."),
            Page("Checks",
                 "A surface must belong to the scenario's block model; an invalid path is "
                 "marked in red. Leave a cell as <none> to apply no limit."),
        )),
}


def wizard_names():
    """The wizard types this package can open."""
    return list(WIZARDS)


def wizard_size(wizard_type):
    """The answer of ``get_wizard_size``: success, message, width and height."""
    if wizard_type in PROJECT_WIZARDS:
        width, height = PROJECT_WIZARD_SIZE
        return {"success": True, "message": "", "width": width, "height": height}
    wizard = WIZARDS.get(wizard_type)
    if wizard is None:
        return {"success": False, "message": "Unknown wizard type: %s" % (wizard_type,)}
    return {"success": True, "message": "", "width": wizard.width, "height": wizard.height}


@dataclass
class WizardSession:
    """One run of a wizard: the page shown, the user's choice, and the outcome.

    The result is the dictionary that ``run_wizard``'s future delivers:
    "success", "message", "window_closed" and "do_not_show_again".
    """

    wizard: Wizard
    do_not_show_again: bool = False
    page: int = 0
    closed: bool = False
    log: list = field(default_factory=list)

    @property
    def page_count(self):
        return len(self.wizard.pages)

    @property
    def current(self):
        return self.wizard.pages[self.page]

    def can_go_back(self):
        return self.page > 0

    def can_go_next(self):
        return self.page + 1 < self.page_count

    def next(self):
        if self.can_go_next():
            self.page += 1
        return self.page

    def back(self):
        if self.can_go_back():
            self.page -= 1
        return self.page

    def set_do_not_show_again(self, value):
        self.do_not_show_again = bool(value)

    def close(self):
        self.closed = True
        return self.result()

    def result(self):
        return {
            "success": True,
            "message": "",
            "window_closed": self.closed,
            "do_not_show_again": self.do_not_show_again,
        }


def failed_result(message, options):
    """The answer when no window could be shown: closed, choice unchanged."""
    return {
        "success": False,
        "message": message,
        "window_closed": True,
        "do_not_show_again": bool(options.get("do_not_show_again", False)),
    }


# Wizards that work on the open project. The program hands the project over as the
# project module's (pyoldb) project object; the wizard reads the trees and scenarios
# through its extractRunBatchData / extractSbcData.
PROJECT_WIZARDS = {
    "run_batch": ("Run batch", "extractRunBatchData",
                  "Choose the scenarios of one tree to run one after another."),
    "sbc": ("Run super best case", "extractSbcData",
            "Choose the scenarios of one tree for a super best case run: the ultimate pit "
            "and its pushbacks."),
}
PROJECT_WIZARD_SIZE = (650, 520)
CANCELLED = "The wizard was cancelled by the user."


@dataclass
class ScenarioPickSession:
    """One run of the batch or super-best-case wizard: a tree and its chosen scenarios.

    Its result adds "tree_id" and "scenario_ids" (in the tree's order) when the user
    runs; closing the window any other way is a cancellation ("cancelled" in the
    message)."""

    wizard_type: str
    title: str
    intro: str
    trees: list
    tree_index: int = 0
    selected: set = field(default_factory=set)
    closed: bool = False
    ran: bool = False

    @classmethod
    def from_project(cls, wizard_type, project, current_scenario_id=0, current_tree_id=0):
        title, method, intro = PROJECT_WIZARDS[wizard_type]
        trees = list(getattr(project, method)(int(current_scenario_id), int(current_tree_id)))
        session = cls(wizard_type, title, intro, trees)
        start = next((i for i, t in enumerate(trees) if t.get("default")), 0)
        session.select_tree(start)
        return session

    @property
    def tree(self):
        return self.trees[self.tree_index] if self.trees else None

    def tree_names(self):
        return [str(t.get("name", "")) for t in self.trees]

    def scenarios(self):
        return list(self.tree.get("scenarios", [])) if self.tree else []

    def select_tree(self, index):
        if not self.trees:
            return
        self.tree_index = max(0, min(int(index), len(self.trees) - 1))
        self.selected = {s["id"] for s in self.scenarios() if s.get("default")}

    def set_selected(self, scenario_id, chosen):
        ids = {s["id"] for s in self.scenarios()}
        if scenario_id not in ids:
            return
        if chosen:
            self.selected.add(scenario_id)
        else:
            self.selected.discard(scenario_id)

    def can_run(self):
        return bool(self.selected)

    def run(self):
        if not self.can_run():
            return None
        self.ran = True
        self.closed = True
        return self.result()

    def close(self):
        self.closed = True
        return self.result()

    def result(self):
        if not self.ran:
            return {"success": False, "message": CANCELLED, "window_closed": self.closed}
        ordered = [s["id"] for s in self.scenarios() if s["id"] in self.selected]
        return {"success": True, "message": "", "window_closed": True,
                "tree_id": int(self.tree["id"]), "scenario_ids": ordered}
