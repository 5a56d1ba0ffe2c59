object DemoMainForm: TDemoMainForm
end
